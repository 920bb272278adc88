// Any bytes at all go to the stored-definition reader: it must neither crash nor read
// outside them, and whatever it accepts must write and read back to the same definition.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/stored_form.h"
#include "design/stored_form_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace infusotto;
    WindowDefinition def;
    if (read_definition({data, size}, def)) return 0;
    std::vector<std::uint8_t> bytes;
    if (write_definition(def, {}, bytes)) __builtin_trap();
    WindowDefinition again;
    if (read_definition(bytes, again) || again != def) __builtin_trap();
    return 0;
}
