#pragma once
// Design-time description of a window kind and its controls. Lengths are in twips
// (15 to a pixel at 96 dpi); texts are Windows-1252 bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace infusotto {

enum class ControlKind : std::uint8_t { CommandButton, TextBox, Label, Image, Timer };
std::string_view name_of(ControlKind kind);

inline constexpr int kTwipsPerPixel = 15;

struct Box {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

using Picture = std::vector<std::uint8_t>;  // a whole JPEG file; empty means none

struct ControlDefinition {
    std::uint8_t id = 0;  // 1-based position in the window's definition
    std::string name;
    ControlKind kind = ControlKind::CommandButton;
    std::string caption;  // CommandButton, Label
    std::string text;     // TextBox
    Box box;              // all but Timer
    std::optional<std::uint16_t> tab_index;  // CommandButton, TextBox, Label
    Picture picture;      // Image
    bool enabled = true;  // Timer
    std::uint32_t interval = 0;  // Timer, ms; 0 never ticks
    friend bool operator==(const ControlDefinition&, const ControlDefinition&) = default;
};

struct WindowDefinition {
    std::string name;
    std::string caption;
    std::optional<std::uint32_t> back_color;  // 0x00BBGGRR; none: the platform's window colour
    Picture picture;
    Box client;  // ClientLeft, ClientTop on the screen; ClientWidth, ClientHeight
    std::vector<ControlDefinition> controls;
    friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;

    const ControlDefinition* find(std::string_view control) const;
};

// Controls that take the focus, in focus order (ascending TabIndex, then definition order).
std::vector<std::size_t> focus_order(const WindowDefinition& def);

// --- Layout tables ---------------------------------------------------------------------
// Each window kind keeps its design-time layout as a constexpr table of these, beside its
// handlers. Pictures are named, not held, so the tables stay constant data.

enum class PictureAsset : std::uint8_t { None, BackgroundPhoto, CupPhoto };
std::span<const std::uint8_t> picture_bytes(PictureAsset asset);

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
    // Whether the stored form carries the window setting with code 0x23; Form3 has none.
    bool has_setting_23 = true;
};

WindowDefinition make_definition(const WindowLayout& layout);

}  // namespace infusotto
