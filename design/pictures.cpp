#include "design/layouts.h"
#include "windows/picture_ids.h"

namespace infusotto {

// The photographs' JPEG files, generated from assets/ at build time.
extern const std::uint8_t kBackgroundPhoto[21'803];
extern const std::uint8_t kCupPhoto[2'925];

std::span<const std::uint8_t> picture_bytes(PictureId picture) {
    if (picture == PictureAsset::BackgroundPhoto) return kBackgroundPhoto;
    if (picture == PictureAsset::CupPhoto) return kCupPhoto;
    return {};
}

}  // namespace infusotto
