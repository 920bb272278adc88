/*
 * Turns a window definition into its stored bytes, or returns an Italian message saying why it has
 * none. write_definition runs check_window first, because the writing code narrows counts, ids and
 * lengths without looking at them. It then writes a header, a block for the window and one for
 * each control, with a link byte after each block. A block walks its property table and asks
 * window_value or control_value for each entry; an empty answer leaves the property out. Lengths
 * are filled in once the bytes they count exist.
 */
#include "design/stored_form_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "app/stored_format.h"
#include "design/layouts.h"

namespace infusotto {

using namespace stored;

namespace {

// The settings that have no field, as the design tool saved them.
constexpr std::uint32_t kWindowSetting19 = 0x00420001;  // the bytes 01 00 42 00
constexpr std::uint32_t kWindowSetting23 = 0xFFFFFFFF;
constexpr std::uint8_t kTextFieldSetting = 2;
constexpr std::uint8_t kLabelSetting = 2;

// Whether a kind's property table has a place for this meaning; write_block can only write what
// the table lists.
bool carries(std::span<const Property> table, Meaning meaning) {
    return std::any_of(table.begin(), table.end(), [&](const Property& p) { return p.meaning == meaning; });
}

// Each kind's two identifiers: fixed values of our own, with the kind's index and which of
// the two it is in the first byte, so that all twelve differ.
std::array<std::uint8_t, kIdentifierSize> kind_identifier(FormKind kind, unsigned which) {
    std::array<std::uint8_t, kIdentifierSize> id = {0x00, 0x7A, 0x1C, 0x5F, 0x3E, 0x0B, 0x0F, 0x4E,
                                                    0x9C, 0x1D, 0x3A, 0x7B, 0x2E, 0x64, 0xD0, 0xB1};
    // The high four bits hold which and the low four the index, so index 5 with which 1 gives
    // 0x15. An index of 16 or more would run into the bits of which.
    id[0] = static_cast<std::uint8_t>(which << 4 | index_of(kind));
    return id;
}

// A property's value as it is written; only present where it differs from the default.
struct WriteValue {
    // Only the member that the property's encoding calls for is read. The text and the picture are
    // views, so the definition must outlive the call to write_value.
    std::string_view text = {};
    std::uint32_t number = 0;
    Box box = {};
    std::span<const std::uint8_t> picture = {};
};

// Appends values to a vector it does not own, low byte first. It keeps no position of its own, so
// the owner may also grow the vector between calls.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}

    std::size_t size() const { return m_out.size(); }
    void u8(std::uint8_t v) { m_out.push_back(v); }
    // The low byte goes first: 0x0102 is written as 02 01.
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) u8(static_cast<std::uint8_t>(v >> shift));
    }
    // Grown, then copied into: GCC 12 at -O3 takes vector::insert of a span into an empty
    // vector for an overflow (a false -Wstringop-overflow).
    void bytes(std::span<const std::uint8_t> b) {
        // The span must not point into m_out itself, since the resize may move the storage before
        // the copy.
        const std::size_t at = m_out.size();
        m_out.resize(at + b.size());
        std::copy(b.begin(), b.end(), m_out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The length counts neither itself nor the closing zero: "Form1" becomes 05 00, its five
    // characters, then 00. An empty text still takes three bytes.
    void text(std::string_view s) {  // lengths are checked before anything is written
        u16(static_cast<std::uint16_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
        u8(0);
    }
    // A 32-bit length filled in later with the bytes from `from` to the end so far.
    std::size_t length_field() {
        // Returns an offset and not a pointer, because later writes may reallocate the vector.
        const std::size_t at = size();
        u32(0);
        return at;
    }
    // Overwrites the four bytes reserved at `at`, low byte first, without changing the size. When
    // `from` equals `at`, the count includes the length field itself: a block of 20 bytes in all
    // holds 14 00 00 00.
    void fill_length(std::size_t at, std::size_t from) {
        const auto v = static_cast<std::uint32_t>(size() - from);
        for (std::size_t i = 0; i < 4; ++i) m_out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::vector<std::uint8_t>& m_out;
};

// The window's value for one entry of its table, or nothing when the field holds its default and
// the entry is to be left out. A meaning without a case here is left out as well.
std::optional<WriteValue> window_value(Meaning meaning, const WindowDefinition& def, const StoredExtras& extras) {
    switch (meaning) {
    case Meaning::Caption:
        if (!def.caption.empty()) return WriteValue{.text = def.caption};
        break;
    case Meaning::BackColor:
        // Tests whether a colour is present, not its value, so a colour of 0 is still written.
        if (def.back_color) return WriteValue{.number = *def.back_color};
        break;
    case Meaning::WindowSetting19: return WriteValue{.number = kWindowSetting19};
    case Meaning::Picture:
        if (!def.picture.empty()) return WriteValue{.picture = def.picture};
        break;
    case Meaning::WindowSetting23:
        if (extras.has_setting_23) return WriteValue{.number = kWindowSetting23};
        break;
    case Meaning::NameCopy: return WriteValue{.text = def.name};
    case Meaning::Client:
        if (def.client != Box{}) return WriteValue{.box = def.client};
        break;
    default: break;
    }
    return std::nullopt;
}

// The same for a control. check_control also relies on it to learn which fields differ from their
// defaults, so the conditions here decide both what is written and what is refused.
std::optional<WriteValue> control_value(Meaning meaning, const ControlDefinition& c) {
    switch (meaning) {
    case Meaning::Caption:
        if (!c.caption.empty()) return WriteValue{.text = c.caption};
        break;
    case Meaning::Text:
        if (!c.text.empty()) return WriteValue{.text = c.text};
        break;
    case Meaning::Picture:
        if (!c.picture.empty()) return WriteValue{.picture = c.picture};
        break;
    case Meaning::Box:
        if (c.box != Box{}) return WriteValue{.box = c.box};
        break;
    case Meaning::TabIndex:
        // An index of 0 is a value like any other and is written; only a missing index is left
        // out.
        if (c.tab_index) return WriteValue{.number = *c.tab_index};
        break;
    case Meaning::Enabled:
        // Only a disabled control is recorded. An enabled one has no entry, since that is the
        // default.
        if (!c.enabled) return WriteValue{.number = 0};
        break;
    case Meaning::Interval:
        if (c.interval != 0) return WriteValue{.number = c.interval};
        break;
    // From here on the values do not depend on the control: they are written for each kind whose
    // table lists them.
    case Meaning::TextFieldSetting: return WriteValue{.number = kTextFieldSetting};
    case Meaning::LabelSetting: return WriteValue{.number = kLabelSetting};
    case Meaning::DesignLeft: return WriteValue{.number = kTimerDesignLeft};
    case Meaning::DesignTop: return WriteValue{.number = kTimerDesignTop};
    default: break;
    }
    return std::nullopt;
}

// Writes the value alone, with neither its encoding nor, for fixed-width numbers, a length. A
// reader therefore needs the same property table to know where the next code starts.
void write_value(Writer& w, Encoding encoding, const WriteValue& v) {
    switch (encoding) {
    case Encoding::Text: w.text(v.text); break;
    case Encoding::U8: w.u8(static_cast<std::uint8_t>(v.number)); break;
    case Encoding::U16: w.u16(static_cast<std::uint16_t>(v.number)); break;
    case Encoding::U32: w.u32(v.number); break;
    case Encoding::Box16:  // the ranges are checked before anything is written
        for (std::int32_t n : {v.box.left, v.box.top, v.box.width, v.box.height}) w.u16(static_cast<std::uint16_t>(n));
        break;
    case Encoding::Box32:
        for (std::int32_t n : {v.box.left, v.box.top, v.box.width, v.box.height}) w.u32(static_cast<std::uint32_t>(n));
        break;
    case Encoding::Picture:
        // Two lengths: the outer one counts the head as well, the inner one only the JPEG bytes.
        // For a picture of 2925 bytes the inner length is 2925 and the outer one 2925 +
        // kPictureHeadSize.
        w.u32(static_cast<std::uint32_t>(v.picture.size() + kPictureHeadSize));
        w.bytes(kPictureSignature);
        w.u32(static_cast<std::uint32_t>(v.picture.size()));
        w.bytes(v.picture);
        break;
    }
}

// Writes length, id, name, kind code, the properties present and the end mark. Properties come out
// in table order, so reordering a table changes the bytes. value_of maps a meaning to an optional
// WriteValue.
template <typename ValueOf>
void write_block(Writer& w, std::uint8_t id, std::string_view name, std::uint8_t kind_code,
                 std::span<const Property> table, ValueOf value_of) {
    const std::size_t start = w.length_field();
    w.u8(id);
    w.text(name);
    w.u8(kind_code);
    for (const Property& p : table) {
        if (const auto v = value_of(p.meaning)) {
            w.u8(p.code);
            write_value(w, p.encoding, *v);
        }
    }
    w.u8(kPropertyListEnd);
    // The end mark must already be written, as the length covers the whole block, its own four
    // bytes included.
    w.fill_length(start, start);
}

// Returns a message when the text is longer than the 16-bit length in Writer::text can count:
// 65535 bytes pass, 65536 do not.
std::optional<std::string> check_text(const std::string& where, std::string_view field, std::string_view text) {
    if (text.size() <= std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return where + ": " + std::string(field) + " è lungo " + std::to_string(text.size()) + " byte, più di 65535";
}

// An empty picture passes because it is simply not written.
std::optional<std::string> check_picture(const std::string& where, const Picture& picture) {
    if (picture.empty() || whole_jpeg(picture)) return std::nullopt;
    return where + ": l'immagine non va dal marcatore FF D8 al marcatore FF D9";
}

// Whether the byte form can hold the control as it is: every field that differs from its
// default has a place in the control's kind, and fits it.
std::optional<std::string> check_control(const std::string& window, std::size_t index, const ControlDefinition& c) {
    const std::string where = window + "." + c.name;
    // Ids follow the order of the controls from 1, as 0 is the window's own. With at most 255
    // controls, each id also fits the one byte it is written in.
    if (c.id != index + 1)
        return where + ": Id " + std::to_string(c.id) + " invece di " + std::to_string(index + 1);
    const auto table = properties_of(c.kind);
    // The fixed settings are left out of this list on purpose: control_value returns them for any
    // kind, so listing one would refuse each kind without a place for it.
    const std::pair<Meaning, const char*> fields[] = {
        {Meaning::Caption, "Caption"}, {Meaning::Text, "Text"},       {Meaning::Box, "Left, Top, Width, Height"},
        {Meaning::TabIndex, "TabIndex"}, {Meaning::Picture, "Picture"}, {Meaning::Enabled, "Enabled"},
        {Meaning::Interval, "Interval"},
    };
    for (const auto& [meaning, field] : fields) {
        // A value with no place in the table would be dropped without notice by write_block, so it
        // is refused here.
        if (control_value(meaning, c) && !carries(table, meaning))
            return where + ": un " + std::string(name_of(c.kind)) + " non ha posto per " + field;
    }
    // A kind without a place for a box has already passed the loop above, so its box is all zeros
    // and needs no range check.
    if (carries(table, Meaning::Box)) {
        const std::pair<std::int32_t, const char*> sides[] = {
            {c.box.left, "Left"}, {c.box.top, "Top"}, {c.box.width, "Width"}, {c.box.height, "Height"}};
        for (const auto& [v, side] : sides) {
            // Without this, -1 would be written as FF FF and read as 65535.
            if (v < 0 || v > std::numeric_limits<std::uint16_t>::max())
                return where + ": " + side + " " + std::to_string(v) + " non sta in 16 bit senza segno";
        }
    }
    if (auto p = check_text(where, "il nome", c.name)) return p;
    if (auto p = check_text(where, "Caption", c.caption)) return p;
    if (auto p = check_text(where, "Text", c.text)) return p;
    return check_picture(where, c.picture);
}

// Returns the first problem found, or nothing when the definition can be written.
std::optional<std::string> check_window(const WindowDefinition& def) {
    // The byte that closes the chain of blocks is written after the last control, so without
    // controls nothing would close it.
    if (def.controls.empty()) return def.name + ": una finestra senza controlli non ha forma salvata";
    // The header holds the count in a single byte.
    if (def.controls.size() > std::numeric_limits<std::uint8_t>::max())
        return def.name + ": " + std::to_string(def.controls.size()) + " controlli, più di 255";
    if (auto p = check_text(def.name, "il nome", def.name)) return p;
    if (auto p = check_text(def.name, "Caption", def.caption)) return p;
    if (auto p = check_picture(def.name, def.picture)) return p;
    for (std::size_t i = 0; i < def.controls.size(); ++i)
        if (auto p = check_control(def.name, i, def.controls[i])) return p;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> write_definition(const WindowDefinition& def, const StoredExtras& extras,
                                            std::vector<std::uint8_t>& out) {
    if (auto problem = check_window(def)) return problem;
    std::vector<std::uint8_t> bytes;
    Writer w(bytes);
    w.bytes(kSignature);
    w.u8(static_cast<std::uint8_t>(def.controls.size()));
    w.bytes(kind_identifier(extras.kind, 0));
    w.bytes(kind_identifier(extras.kind, 1));
    w.bytes(kWindowClass);
    // Grows the vector behind the writer's back, which is fine because the writer asks it for its
    // size each time.
    bytes.resize(bytes.size() + kZeroFieldSize, 0);
    const std::size_t length_at = w.length_field();

    write_block(w, 0, def.name, kWindowKind, kWindowProperties,
                [&](Meaning m) { return window_value(m, def, extras); });
    w.u8(kLinkAfterWindow);
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        write_block(w, c.id, c.name, code_of(c.kind), properties_of(c.kind),
                    [&](Meaning m) { return control_value(m, c); });
        // The link byte tells whether another control block follows: with two controls, the first
        // is followed by kLinkMoreControls and the second by kLinkLastControl.
        w.u8(i + 1 == def.controls.size() ? kLinkLastControl : kLinkMoreControls);
    }
    w.u8(kEndByte);
    // Must come before fill_length, which cuts the count to 32 bits. Blocks and pictures are parts
    // of the whole, so this bound covers their lengths too.
    if (bytes.size() - kLengthOffset > std::numeric_limits<std::uint32_t>::max())
        return def.name + ": la definizione supera i 4 GiB che la sua lunghezza può contare";
    w.fill_length(length_at, length_at);
    // Assigned only now, so a failure leaves the caller's vector as it was.
    out = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> write_definition(FormKind kind, std::vector<std::uint8_t>& out) {
    const WindowLayout& layout = design_layout(kind);
    return write_definition(make_definition(layout), {.kind = kind, .has_setting_23 = layout.has_setting_23}, out);
}

}  // namespace infusotto
