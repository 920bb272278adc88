/*
 * Constant data for the window that ends the chain: a text box and one button, with no timer, so
 * no further stage is timed from here.
 */
#pragma once
// Design-time layout of the ready window. Twips; texts are Windows-1252.

#include "app/layout.h"
#include "windows/kinds.h"
#include "windows/picture_ids.h"

namespace infusotto::form6 {

using enum ControlKind;

// Array order is not tab order: Text1 stands first, yet Command1 holds index 0.
inline constexpr ControlLayout kControls[] = {
    {.name = "Text1", .kind = TextBox, .caption = "Il tuo tea \xE8 PRONTO!!", .box = {960, 240, 3495, 285}, .tab_index = 1},
    {.name = "Command1", .kind = CommandButton, .caption = "&Fine", .box = {1920, 3000, 1215, 495}, .tab_index = 0},
};

inline constexpr WindowLayout kLayout = {
    .name = name_of(Form6),
    .caption = "Il tuo tea \xE8 PRONTO!!!",
    .back_color = {},
    .picture = PictureAsset::BackgroundPhoto,
    .client = {5955, 900, 5265, 5175},
    .controls = kControls,
};

}  // namespace infusotto::form6
