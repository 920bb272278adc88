#pragma once
// The stored form of a window definition, written down once for its reader (at every load)
// and its writer (at build time, design/): the fixed parts of the header, the bytes that
// frame the blocks, and each kind's property codes with their encodings. Constants only.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "app/definition.h"

namespace infusotto::stored {

inline constexpr std::array<std::uint8_t, 4> kSignature = {0xFF, 0xCC, 0x31, 0x00};
// {33AD4F3A-6699-11CF-B70C-00AA0060D393}, the first three groups little-endian.
inline constexpr std::array<std::uint8_t, 16> kWindowClass = {0x3A, 0x4F, 0xAD, 0x33, 0x99, 0x66, 0xCF, 0x11,
                                                              0xB7, 0x0C, 0x00, 0xAA, 0x00, 0x60, 0xD3, 0x93};
inline constexpr std::size_t kIdentifierSize = 16;
inline constexpr std::size_t kZeroFieldSize = 36;
inline constexpr std::size_t kLengthOffset = 89;  // the definition length counts from its own field

inline constexpr std::uint8_t kWindowKind = 0x0D;
inline constexpr std::uint8_t kPropertyListEnd = 0xFF;
inline constexpr std::uint8_t kLinkAfterWindow = 0x01;
inline constexpr std::uint8_t kLinkMoreControls = 0x03;
inline constexpr std::uint8_t kLinkLastControl = 0x02;
inline constexpr std::uint8_t kEndByte = 0x04;
inline constexpr std::array<std::uint8_t, 4> kPictureSignature = {'l', 't', 0, 0};
inline constexpr std::uint32_t kPictureHeadSize = 8;  // signature and image length

enum class Encoding : std::uint8_t { Text, U8, U16, U32, Box16, Box32, Picture };

// What a property stands for: a field of the definitions, or a setting without one.
enum class Meaning : std::uint8_t {
    Caption, Text, BackColor, Picture, Client, Box, TabIndex, Enabled, Interval,
    WindowSetting19, WindowSetting23, NameCopy, TextFieldSetting, LabelSetting, DesignLeft, DesignTop,
};

struct Property {
    std::uint8_t code;
    Encoding encoding;
    Meaning meaning;
};

inline constexpr Property kWindowProperties[] = {
    {0x01, Encoding::Text, Meaning::Caption},
    {0x03, Encoding::U32, Meaning::BackColor},
    {0x19, Encoding::U32, Meaning::WindowSetting19},
    {0x21, Encoding::Picture, Meaning::Picture},
    {0x23, Encoding::U32, Meaning::WindowSetting23},
    {0x24, Encoding::Text, Meaning::NameCopy},
    {0x35, Encoding::Box32, Meaning::Client},
};
inline constexpr Property kCommandButtonProperties[] = {
    {0x01, Encoding::Text, Meaning::Caption},
    {0x04, Encoding::Box16, Meaning::Box},
    {0x11, Encoding::U16, Meaning::TabIndex},
};
inline constexpr Property kTextBoxProperties[] = {
    {0x04, Encoding::Box16, Meaning::Box},
    {0x0B, Encoding::Text, Meaning::Text},
    {0x12, Encoding::U16, Meaning::TabIndex},
    {0x24, Encoding::U8, Meaning::TextFieldSetting},
};
inline constexpr Property kLabelProperties[] = {
    {0x01, Encoding::Text, Meaning::Caption},
    {0x05, Encoding::Box16, Meaning::Box},
    {0x12, Encoding::U16, Meaning::TabIndex},
    {0x14, Encoding::U8, Meaning::LabelSetting},
};
inline constexpr Property kTimerProperties[] = {
    {0x02, Encoding::U8, Meaning::Enabled},
    {0x03, Encoding::U32, Meaning::Interval},
    {0x07, Encoding::U32, Meaning::DesignLeft},
    {0x08, Encoding::U32, Meaning::DesignTop},
};
inline constexpr Property kImageProperties[] = {
    {0x02, Encoding::Picture, Meaning::Picture},
    {0x03, Encoding::Box16, Meaning::Box},
};

// The writer keeps the codes in order by walking these tables, and the reader refuses
// codes out of order, so they must be.
constexpr bool ascending(std::span<const Property> table) {
    return std::adjacent_find(table.begin(), table.end(),
                              [](const Property& a, const Property& b) { return a.code >= b.code; }) == table.end();
}
static_assert(ascending(kWindowProperties) && ascending(kCommandButtonProperties) && ascending(kTextBoxProperties) &&
              ascending(kLabelProperties) && ascending(kTimerProperties) && ascending(kImageProperties));

constexpr std::span<const Property> properties_of(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return kCommandButtonProperties;
    case ControlKind::TextBox: return kTextBoxProperties;
    case ControlKind::Label: return kLabelProperties;
    case ControlKind::Image: return kImageProperties;
    case ControlKind::Timer: return kTimerProperties;
    }
    return {};
}

constexpr std::uint8_t code_of(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return 0x04;
    case ControlKind::TextBox: return 0x02;
    case ControlKind::Label: return 0x01;
    case ControlKind::Image: return 0x18;
    case ControlKind::Timer: return 0x0B;
    }
    return 0;
}

constexpr std::optional<ControlKind> control_kind_of(std::uint8_t code) {
    for (ControlKind kind : {ControlKind::CommandButton, ControlKind::TextBox, ControlKind::Label, ControlKind::Image,
                             ControlKind::Timer})
        if (code_of(kind) == code) return kind;
    return std::nullopt;
}

// A picture's image: a JFIF file from its start-of-image marker to its end-of-image marker.
constexpr bool whole_jpeg(std::span<const std::uint8_t> image) {
    const std::size_t n = image.size();
    return n >= 4 && image[0] == 0xFF && image[1] == 0xD8 && image[n - 2] == 0xFF && image[n - 1] == 0xD9;
}

}  // namespace infusotto::stored
