#pragma once
// The reader of the byte form in which the executable carries a window definition, run at
// every load. The format is in app/stored_format.h; its writer is build-time only (design/).
// Texts stay Windows-1252 bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/definition.h"

namespace infusotto {

struct ReadProblem {
    std::size_t offset = 0;  // of the byte or field that is wrong
    std::string message;     // names the offset and what was expected there
};

// Empty when the bytes hold one whole definition, which is then in out; out is left alone
// otherwise. Reads nothing outside bytes, whatever they hold.
std::optional<ReadProblem> read_definition(std::span<const std::uint8_t> bytes, WindowDefinition& out);

}  // namespace infusotto
