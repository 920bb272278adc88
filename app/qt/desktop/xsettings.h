#pragma once
// The desktop's XSETTINGS (on X11), which Qt does not read: the _XSETTINGS_SETTINGS property
// that the screen's settings manager (gsd-xsettings, xfsettingsd, ...) keeps on its window.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace infusotto::qt::xsettings {

// The property as the manager of Qt's screen holds it now; empty off X11 or where no
// manager runs.
std::vector<std::uint8_t> read();

// The integer setting `name` in such a property; none when it is not there or the property
// is malformed.
std::optional<std::int32_t> integer(std::span<const std::uint8_t> property, std::string_view name);

// The same, read from the desktop now.
std::optional<std::int32_t> integer(std::string_view name);

}  // namespace infusotto::qt::xsettings
