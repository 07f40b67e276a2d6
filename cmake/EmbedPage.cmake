# Runs at build time: makes sure the built page exists, then generates the asset table from it.
# Inputs: TOOL, DIST, WEB, OUT, SCRIPTS (list separated by "|").
if(NOT EXISTS "${DIST}/index.html" AND EXISTS "${WEB}/package.json" AND EXISTS "${WEB}/node_modules")
  message(STATUS "Building the page: npm run build in ${WEB}")
  execute_process(COMMAND npm run build --silent WORKING_DIRECTORY "${WEB}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "The page build failed: run `npm run build` in web/ to see why.")
  endif()
endif()

set(extra)
if(NOT EXISTS "${DIST}/index.html")
  if(EXISTS "${WEB}/package.json")
    message(WARNING "The page is not built (${DIST}/index.html is missing): run `npm ci && npm run build` "
                    "in web/ (scripts/setup.sh does it). This executable embeds no page.")
  else()
    message(WARNING "There is no page to embed yet (web/package.json is missing). This executable embeds no page.")
  endif()
  set(extra --allow-missing)
endif()

string(REPLACE "|" ";" scripts "${SCRIPTS}")
set(script_args)
foreach(s ${scripts})
  list(APPEND script_args --script "${s}")
endforeach()
execute_process(COMMAND "${TOOL}" --dist "${DIST}" ${extra} --function embedded_assets --out "${OUT}" ${script_args}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Embedding the page from ${DIST} failed.")
endif()
