#pragma once
// The six window definitions in their stored byte form, written from the design layouts
// by tools/write_definitions at build time and built into the program.

#include <cstdint>
#include <span>

#include "app/definition.h"
#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

std::span<const std::uint8_t> stored_definition(FormKind kind);
// The ids of a kind's pictures, which its stored form does not carry: the window's, then
// each control's in definition order (none where it has no picture).
std::span<const PictureId> stored_pictures(FormKind kind);

}  // namespace infusotto
