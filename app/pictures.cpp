#include "app/definition.h"

namespace infusotto {

// The photographs are not built in yet: windows show no picture until they are.
std::span<const std::uint8_t> picture_bytes(PictureAsset) { return {}; }

}  // namespace infusotto
