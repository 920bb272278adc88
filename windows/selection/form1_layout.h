/*
 * Constant data for the window where a tea is picked: a question, six tea buttons, an About button
 * and a picture.
 */
#pragma once
// Design-time layout of the selection window. Twips; texts are Windows-1252.

#include "app/layout.h"
#include "windows/kinds.h"
#include "windows/picture_ids.h"

namespace infusotto::form1 {

using enum ControlKind;

// The order of entries matters: pictures_of writes the window's picture id, then one id per
// control in this order, so Image1's 2 comes tenth and last. tab_index is separate and runs from 7
// down to 0.
inline constexpr ControlLayout kControls[] = {
    {.name = "Command7", .kind = CommandButton, .caption = "&About me...", .box = {1680, 4920, 3615, 1335}, .tab_index = 7},
    {.name = "Command6", .kind = CommandButton, .caption = "&Breakfast tea", .box = {3480, 2160, 1215, 495}, .tab_index = 6},
    {.name = "Command5", .kind = CommandButton, .caption = "&Fruit tea", .box = {3480, 1080, 1215, 495}, .tab_index = 5},
    {.name = "Command4", .kind = CommandButton, .caption = "&Green tea", .box = {1800, 2160, 1215, 495}, .tab_index = 4},
    {.name = "Command3", .kind = CommandButton, .caption = "&Price of Wales tea", .box = {1920, 1080, 1215, 495}, .tab_index = 3},
    {.name = "Command2", .kind = CommandButton, .caption = "&Earl Grey tea", .box = {120, 2160, 1215, 495}, .tab_index = 2},
    {.name = "Text1", .kind = TextBox, .caption = "Che tipo di tea vuoi bere?", .box = {120, 120, 4575, 495}, .tab_index = 1},
    {.name = "Command1", .kind = CommandButton, .caption = "&Black tea", .box = {240, 1080, 1215, 495}, .tab_index = 0},
    {.name = "Image1", .kind = Image, .box = {0, 4560, 1650, 1650}, .picture = PictureAsset::CupPhoto},
};

// A twip is 1/1440 inch, so at 96 DPI 15 of them make a pixel and the 5220 by 6195 client area is
// 348 by 413 pixels.
inline constexpr WindowLayout kLayout = {
    .name = name_of(Form1),
    .caption = "Infusotto",
    .back_color = {},
    .picture = PictureAsset::BackgroundPhoto,
    .client = {5955, 675, 5220, 6195},
    .controls = kControls,
};

}  // namespace infusotto::form1
