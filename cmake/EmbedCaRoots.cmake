# cmake -DINPUT=bundle.crt -DOUTPUT=ca_roots.cpp -P EmbedCaRoots.cmake
# Writes the PEM bundle as a byte array, so the executable never reads a bundle at run time.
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
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
