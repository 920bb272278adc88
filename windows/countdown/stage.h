#pragma once
// What the four stage windows share: the stage length, the hide caption, and the steps
// of their load and tick handlers.

#include <cstdint>
#include <string_view>

#include "app/runtime.h"
#include "windows/kinds.h"

namespace infusotto {

inline constexpr std::uint32_t kStageMs = 59'000;  // not 60,000: the chain takes 236 s
inline constexpr std::string_view kHideCaption =
    "&Nascondi questa finestra. Il tuo infusotto \xE8 gi\xE0 al lavoro.";

// Form_Load: the stage lasts kStageMs from the window's load.
Status start_stage(Forms& forms, Window& self, std::string_view timer);
// Tick: the stage fires once per load, then the next window is shown.
Status end_stage(Forms& forms, Window& self, std::string_view timer, FormKind next);

}  // namespace infusotto
