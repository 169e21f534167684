# Writes a C++ source holding the bytes of a file as an array, for data the program carries inside itself.
# cmake -DINPUT=file -DOUTPUT=source.cpp -DSYMBOL=NAME -P embed_bytes.cmake
# The source defines `const unsigned char NAME[]` and `const std::size_t NAME_SIZE` in namespace quorvel.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the one long line every 32 bytes so compilers and editors cope.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by embed_bytes.cmake; do not edit.\n"
  "#include <cstddef>\n"
  "namespace quorvel {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}_SIZE;\n"
  "const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const std::size_t ${SYMBOL}_SIZE = ${size};\n"
  "}  // namespace quorvel\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
