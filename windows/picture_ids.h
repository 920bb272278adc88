#pragma once
// This program's pictures, by the ids its layouts name them with; the runtime sees only the
// ids. Their bytes are build-time data (design/pictures.cpp); what each shows is the
// program's word (program/infusotto.cpp).

#include "app/definition.h"

namespace infusotto {

struct PictureAsset {
    static constexpr PictureId None = kNoPicture;
    static constexpr PictureId BackgroundPhoto{1};
    static constexpr PictureId CupPhoto{2};
};

}  // namespace infusotto
