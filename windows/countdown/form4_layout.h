#pragma once
// Design-time layout of stage window 3, the only window with a colour of its own.
// Twips; texts are Windows-1252.

#include "app/layout.h"
#include "windows/countdown/stage.h"
#include "windows/kinds.h"
#include "windows/picture_ids.h"

namespace infusotto::form4 {

using enum ControlKind;

inline constexpr ControlLayout kControls[] = {
    {.name = "Command1", .kind = CommandButton, .caption = kHideCaption, .box = {360, 1680, 4455, 855}, .tab_index = 0},
    {.name = "Timer3", .kind = Timer, .interval = kStageMs},
    {.name = "Label1", .kind = Label, .caption = "Tempo trascorso:    2 Minuti", .box = {120, 4320, 1455, 615}, .tab_index = 1},
};

inline constexpr WindowLayout kLayout = {
    .name = name_of(Form4),
    .caption = "Wait please...sono trascorsi due minuti!",
    .back_color = 14737632,  // E0E0E0, light grey
    .picture = PictureAsset::BackgroundPhoto,
    .client = {5955, 900, 5250, 5085},
    .controls = kControls,
};

}  // namespace infusotto::form4
