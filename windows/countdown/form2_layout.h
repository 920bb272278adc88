/*
 * Constant data for the first 59-second wait: a hide button and a timer in kControls, which
 * kLayout joins to the window's own caption, box and background.
 */
#pragma once
// Design-time layout of stage window 1. Twips; texts are Windows-1252.

#include "app/layout.h"
#include "windows/countdown/stage.h"
#include "windows/kinds.h"
#include "windows/picture_ids.h"

namespace infusotto::form2 {

using enum ControlKind;

// start_stage and end_stage reach the timer by name, so this name must match the one passed to
// them.
inline constexpr ControlLayout kControls[] = {
    {.name = "Command1", .kind = CommandButton, .caption = kHideCaption, .box = {360, 1320, 4575, 855}, .tab_index = 0},
    {.name = "Timer1", .kind = Timer, .interval = kStageMs},
};

inline constexpr WindowLayout kLayout = {
    .name = name_of(Form2),
    .caption = "infusotto...",
    .back_color = {},
    .picture = PictureAsset::BackgroundPhoto,
    .client = {5730, 1020, 5280, 5145},
    .controls = kControls,
};

}  // namespace infusotto::form2
