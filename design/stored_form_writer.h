#pragma once
// Build time only: writes a window definition in the byte form that app/stored_form.h
// reads back at every load. Linked into the definition writer, the tests and the fuzzer;
// never into the program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/definition.h"
#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

// What the byte form holds beyond the WindowDefinition.
struct StoredExtras {
    FormKind kind = Form1;  // chooses the header's two identifiers
    bool has_setting_23 = true;
};

// Where a timer sits on the design surface (codes 0x07, 0x08); nothing reads it back.
inline constexpr std::uint32_t kTimerDesignLeft = 120;
inline constexpr std::uint32_t kTimerDesignTop = 120;

// Empty when out holds the byte form; otherwise why the definition has none (a value too
// wide for its field, a field that its control kind cannot carry, no controls...).
std::optional<std::string> write_definition(const WindowDefinition& def, const StoredExtras& extras,
                                            std::vector<std::uint8_t>& out);
// The kind's design-time layout in byte form.
std::optional<std::string> write_definition(FormKind kind, std::vector<std::uint8_t>& out);

}  // namespace infusotto
