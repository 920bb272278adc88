#pragma once
// The byte form in which the executable carries a window definition: written at build
// time from the design layouts, read at every load. Texts stay Windows-1252 bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/definition.h"
#include "app/runtime.h"

namespace infusotto {

// What the byte form holds beyond the WindowDefinition.
struct StoredExtras {
    FormKind kind = FormKind::Form1;  // chooses the header's two identifiers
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

struct ReadProblem {
    std::size_t offset = 0;  // of the byte or field that is wrong
    std::string message;     // names the offset and what was expected there
};

// Empty when the bytes hold one whole definition, which is then in out; out is left alone
// otherwise. Reads nothing outside bytes, whatever they hold.
std::optional<ReadProblem> read_definition(std::span<const std::uint8_t> bytes, WindowDefinition& out);

}  // namespace infusotto
