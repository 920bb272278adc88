/*
 * Fetches the XSETTINGS property from the window that owns the screen's settings selection and
 * searches it for one integer setting. The fetch returns raw bytes, empty on failure; the parser
 * walks them through a bounds-checked cursor, since an entry's position depends on the sizes of
 * those before it. Data cut short before the match gives no value, as does an absent name. Nothing
 * is kept between calls, so a lookup by name alone asks the server again.
 */
#include "app/qt/desktop/xsettings.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/qt/desktop/x11.h"

namespace infusotto::qt::xsettings {

namespace {

// Reads cards of 1, 2 or 4 bytes in the property's byte order.
class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, bool big_endian) : m_bytes(bytes), m_big_endian(big_endian) {}
    bool skip(std::size_t n) {
        // m_at never passes the size, so the subtraction cannot wrap, where m_at + n could.
        if (n > m_bytes.size() - m_at) return false;
        m_at += n;
        return true;
    }
    std::optional<std::uint32_t> card(std::size_t size) {
        if (size > m_bytes.size() - m_at) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // The most significant byte goes in first: bytes 01 02 read as 258 in big-endian order
            // and as 513 in little-endian.
            const std::uint32_t byte = m_bytes[m_at + (m_big_endian ? i : size - 1 - i)];
            value = (value << 8) | byte;
        }
        m_at += size;
        return value;
    }
    // The view points into the property's bytes and is valid no longer than they are.
    std::optional<std::string_view> text(std::size_t length) {
        if (length > m_bytes.size() - m_at) return std::nullopt;
        const std::string_view text(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        return text;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_big_endian;
    std::size_t m_at = 0;
};

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
constexpr std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

}  // namespace

std::vector<std::uint8_t> read() {
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr) return {};  // off X11, the offscreen platform too
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);
    const xcb_atom_t selection = x11_atom("_XSETTINGS_S" + std::to_string(screen));
    const xcb_atom_t settings = x11_atom("_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE) return {};
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) return {};
    // A manager that goes meanwhile leaves an error, which the reply's absence shows.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, owner->owner, settings, settings, 0, 1 << 16),
                               nullptr),
        &std::free);
    // Format 8 means single bytes; a property that is not set comes back with format 0 and ends
    // here too.
    if (!property || property->format != 8) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(property.get()));
    return {bytes, bytes + xcb_get_property_value_length(property.get())};
}

std::optional<std::int32_t> integer(std::span<const std::uint8_t> property, std::string_view name) {
    if (property.empty()) return std::nullopt;
    Reader in(property, property[0] == 1);  // MSBFirst
    const auto count = in.skip(4) && in.skip(4) ? in.card(4) : std::nullopt;  // order and padding, serial
    if (!count) return std::nullopt;
    for (std::uint32_t n = 0; n < *count; ++n) {
        const auto type = in.card(1);
        const auto length = in.skip(1) ? in.card(2) : std::nullopt;
        if (!type || !length) return std::nullopt;
        const auto key = in.text(*length);
        // The length leaves out the padding: a name of 5 bytes is followed by 3 more to step over.
        if (!key || !in.skip(padded(*length) - *length) || !in.skip(4)) return std::nullopt;  // last change
        switch (*type) {
        case 0: {  // integer
            // The value is read before the names are compared, so the cursor already stands at the
            // next entry when they differ.
            const auto value = in.card(4);
            if (!value) return std::nullopt;
            if (*key == name) return static_cast<std::int32_t>(*value);
            break;
        }
        case 1: {  // string
            const auto size = in.card(4);
            if (!size || !in.skip(padded(*size))) return std::nullopt;
            break;
        }
        case 2:  // colour: four 16-bit channels
            if (!in.skip(8)) return std::nullopt;
            break;
        default:
            // An unknown type has an unknown size, so the next entry cannot be found.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> integer(std::string_view name) {
    const std::vector<std::uint8_t> property = read();
    return integer(property, name);
}

}  // namespace infusotto::qt::xsettings
