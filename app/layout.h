#pragma once
// The types of the design-time layout tables that each window kind keeps beside its
// handlers. Only the build-time side (design/) turns them into definitions; the running
// program reads the stored form instead. Pictures are named, not held, so the tables stay
// constant data.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/definition.h"

namespace infusotto {

enum class PictureAsset : std::uint8_t { None, BackgroundPhoto, CupPhoto };

struct ControlLayout {
    std::string_view name;
    ControlKind kind = ControlKind::CommandButton;
    std::string_view caption = {};  // caption, or a text field's text
    Box box = {};
    std::optional<std::uint16_t> tab_index = {};
    PictureAsset picture = PictureAsset::None;
    bool enabled = true;
    std::uint32_t interval = 0;
};

struct WindowLayout {
    std::string_view name;
    std::string_view caption;
    std::optional<std::uint32_t> back_color;
    PictureAsset picture;
    Box client;
    std::span<const ControlLayout> controls;
    // Whether the stored form carries the window setting with code 0x23; not every window does.
    bool has_setting_23 = true;
};

}  // namespace infusotto
