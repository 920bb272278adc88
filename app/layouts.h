#pragma once
// The design-time layouts of the six window kinds, each kept beside its handlers.

#include "app/definition.h"
#include "app/runtime.h"

namespace infusotto {

const WindowLayout& design_layout(FormKind kind);

}  // namespace infusotto
