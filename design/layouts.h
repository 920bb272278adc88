#pragma once
// Build time only: the six window kinds' layout tables, each kept beside its handlers in
// windows/, gathered by kind and made into definitions, with the pictures as bytes.

#include <cstdint>
#include <span>

#include "app/definition.h"
#include "app/layout.h"
#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

const WindowLayout& design_layout(FormKind kind);

// The definition that a layout table describes, pictures and all.
WindowDefinition make_definition(const WindowLayout& layout);

// A photograph's JPEG file, from assets/; empty for none (design/pictures.h names them).
std::span<const std::uint8_t> picture_bytes(PictureId picture);

}  // namespace infusotto
