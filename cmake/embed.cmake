# Run as a script: writes a C++ source that holds FILE's bytes as the array SYMBOL in
# namespace infusotto. cmake -DFILE=... -DSYMBOL=... -DOUTPUT=... -P embed.cmake
file(READ "${FILE}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the generated file readable in a debugger.
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${FILE}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace infusotto {\n\n"
"extern const std::uint8_t ${SYMBOL}[${size}] = {\n    ${bytes}\n};\nextern const std::size_t ${SYMBOL}Size = ${size};\n\n}  // namespace infusotto\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
