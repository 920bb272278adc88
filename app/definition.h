#pragma once
// Design-time description of a window kind and its controls. Lengths are in twips
// (15 to a pixel at 96 dpi); texts are Windows-1252 bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace infusotto {

enum class ControlKind : std::uint8_t { CommandButton, TextBox, Label, Image, Timer };
std::string_view name_of(ControlKind kind);

inline constexpr int kTwipsPerPixel = 15;  // at the design density
inline constexpr int kDesignDpi = 96;
inline constexpr int kTwipsPerInch = 1440;

struct Box {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// Twips in pixels at dpi, 1440 / dpi twips a pixel, rounded down.
constexpr std::int32_t to_pixels(std::int32_t twips, int dpi = kDesignDpi) {
    return static_cast<std::int32_t>(std::int64_t{twips} * dpi / kTwipsPerInch);
}
// A box in pixels at dpi. Its edges are converted, so boxes that meet in twips still do.
constexpr Box to_pixels(const Box& twips, int dpi = kDesignDpi) {
    const std::int32_t left = to_pixels(twips.left, dpi);
    const std::int32_t top = to_pixels(twips.top, dpi);
    return {left, top, to_pixels(twips.left + twips.width, dpi) - left, to_pixels(twips.top + twips.height, dpi) - top};
}

// The shift along one axis that brings a window's edges [low, high] inside the screen's
// [area_low, area_high], by as little as may be, keeping the low edge (the title bar, the
// left border) in reach when both cannot be: how every backend moves a window onto its screen.
constexpr std::int32_t shift_inside(std::int32_t low, std::int32_t high, std::int32_t area_low,
                                    std::int32_t area_high) {
    std::int32_t shift = high > area_high ? area_high - high : 0;
    if (low + shift < area_low) shift = area_low - low;
    return shift;
}

using Picture = std::vector<std::uint8_t>;  // a whole JPEG file; empty means none

// A program's name for one of its pictures, opaque to the runtime. The stored form does not
// carry it: the program says which picture each window and control holds, and the core
// gives each the program's one description of it.
enum class PictureId : std::uint8_t {};
inline constexpr PictureId kNoPicture{};

struct ControlDefinition {
    std::uint8_t id = 0;  // 1-based position in the window's definition
    std::string name;
    ControlKind kind = ControlKind::CommandButton;
    std::string caption;  // CommandButton, Label
    std::string text;     // TextBox
    Box box;              // all but Timer
    std::optional<std::uint16_t> tab_index;  // CommandButton, TextBox, Label
    Picture picture;      // Image
    std::string picture_shows;  // what the picture shows, for assistive technologies (Windows-1252)
    bool enabled = true;  // Timer
    std::uint32_t interval = 0;  // Timer, ms; 0 never ticks
    friend bool operator==(const ControlDefinition&, const ControlDefinition&) = default;
};

struct WindowDefinition {
    std::string name;
    std::string caption;
    std::optional<std::uint32_t> back_color;  // 0x00BBGGRR; none: the platform's window colour
    Picture picture;
    std::string picture_shows;  // what the picture shows, for assistive technologies (Windows-1252)
    Box client;  // ClientLeft, ClientTop on the screen; ClientWidth, ClientHeight
    std::vector<ControlDefinition> controls;
    friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;

    const ControlDefinition* find(std::string_view control) const;
};

// Controls that take the focus, in focus order (ascending TabIndex, then definition order).
std::vector<std::size_t> focus_order(const WindowDefinition& def);

}  // namespace infusotto
