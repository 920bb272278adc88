/*
 * Constant data for the second wait: kLayout describes the window and takes its button, timer and
 * label from kControls.
 */
#pragma once
// Design-time layout of stage window 2. Twips; texts are Windows-1252.

#include "app/layout.h"
#include "windows/countdown/stage.h"
#include "windows/kinds.h"
#include "windows/picture_ids.h"

namespace infusotto::form3 {

using enum ControlKind;

// The minute is fixed text, not a running count; one 59 s stage has passed by then.
inline constexpr ControlLayout kControls[] = {
    {.name = "Command1", .kind = CommandButton, .caption = kHideCaption, .box = {360, 1440, 4575, 735}, .tab_index = 0},
    {.name = "Timer2", .kind = Timer, .interval = kStageMs},
    {.name = "Label1", .kind = Label, .caption = "Tempo trascorso:    1 Minuto", .box = {120, 4320, 1335, 615}, .tab_index = 1},
};

// The space after \xE8 ends the escape, which would otherwise take in further hex digits.
inline constexpr WindowLayout kLayout = {
    .name = name_of(Form3),
    .caption = ".........................\xE8 passato un solo minuto",
    .back_color = {},
    .picture = PictureAsset::BackgroundPhoto,
    .client = {6180, 900, 5265, 5145},
    .controls = kControls,
    .has_setting_23 = false,
};

}  // namespace infusotto::form3
