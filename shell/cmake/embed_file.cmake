# Writes INPUT as a C++ byte array named SYMBOL into OUTPUT.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n#include <cstdint>\nextern const std::uint8_t ${SYMBOL}[] = {\n  ${bytes}\n};\nextern const std::size_t ${SYMBOL}Size = sizeof(${SYMBOL});\n")
