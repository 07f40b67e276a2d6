# cmake -DCXX=... -DINCLUDES=a|b|... -DOWN=area/header.hpp -DHIGHER=other/header.hpp -P LayerProbe.cmake
# With one area's include path, OWN (a header of the area or of one it links) must preprocess and
# HIGHER (a header of an area it does not link) must not be found. OWN proves the include path is
# the area's, so a missing HIGHER cannot pass for a broken command line.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" includes "${INCLUDES}")
set(flags)
foreach(dir ${includes})
  list(APPEND flags "-I${dir}")
endforeach()
foreach(header OWN HIGHER)
  file(WRITE ${WORK}/${header}.cpp "#include \"${${header}}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -E -o /dev/null ${flags} ${WORK}/${header}.cpp
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(header STREQUAL "OWN" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${OWN} does not preprocess with the area's include path:\n${err}")
  endif()
  if(header STREQUAL "HIGHER")
    if(rc EQUAL 0)
      message(FATAL_ERROR "${HIGHER} is reachable from the area's include path")
    endif()
    string(FIND "${err}" "${HIGHER}" at)
    if(at EQUAL -1 OR NOT err MATCHES "(No such file|not found)")
      message(FATAL_ERROR "${HIGHER} failed for another reason than not being found:\n${err}")
    endif()
  endif()
endforeach()
