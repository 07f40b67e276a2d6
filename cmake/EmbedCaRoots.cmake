# With INPUT (the PEM bundle) and OUTPUT set, included at configure time (or run with
# cmake -DINPUT=bundle.crt -DOUTPUT=ca_roots.cpp -P EmbedCaRoots.cmake): writes the bundle as a
# byte array, so the executable never reads a bundle at run time. An unchanged output is left
# alone, so a new configure compiles nothing again.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "extern \"C\" const unsigned char vorlo_ca_roots[] = {\n${bytes}0x00};\n"
  "extern \"C\" const std::size_t vorlo_ca_roots_size = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
