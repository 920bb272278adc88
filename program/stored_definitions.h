#pragma once
// The six window definitions in their stored byte form, written from the design layouts
// by tools/write_definitions at build time and built into the program.

#include <cstdint>
#include <span>

#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

std::span<const std::uint8_t> stored_definition(FormKind kind);

}  // namespace infusotto
