/*
 * Constant data for the last wait before the ready window: a timer, a hide button with its own
 * wording instead of kHideCaption, and a label.
 */
#pragma once
// Design-time layout of stage window 4. Twips; texts are Windows-1252.

#include "app/layout.h"
#include "windows/countdown/stage.h"
#include "windows/kinds.h"
#include "windows/picture_ids.h"

namespace infusotto::form5 {

using enum ControlKind;

// Three 59 s stages come before this one, 177 s in all, which the label's fixed text rounds to 3
// minutes.
inline constexpr ControlLayout kControls[] = {
    {.name = "Timer4", .kind = Timer, .interval = kStageMs},
    {.name = "Command1", .kind = CommandButton, .caption = "&Nascondi questa finestra. Il tuo infusotto ha quasi finito.", .box = {360, 1080, 4335, 735}, .tab_index = 0},
    {.name = "Label1", .kind = Label, .caption = "Tempo trascorso:      3 Minuti", .box = {240, 4200, 1575, 735}, .tab_index = 1},
};

inline constexpr WindowLayout kLayout = {
    .name = name_of(Form5),
    .caption = "Il tuo tea \xE8 quasi pronto...trascorsi tre minuti.",
    .back_color = {},
    .picture = PictureAsset::BackgroundPhoto,
    .client = {5955, 1020, 5265, 5145},
    .controls = kControls,
};

}  // namespace infusotto::form5
