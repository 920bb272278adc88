/*
 * Converts a window definition to its byte form and back, with one set of property tables driving
 * both directions. A table row gives a property's code, encoding and meaning: the writer walks the
 * table and asks window_value or control_value for what to store, while the reader looks the code
 * up and hands the decoded value to apply. Writing first checks that texts, pictures and controls
 * fit, so the Writer can cut numbers to size without testing them. Reading stops at the first
 * problem and reports it with its offset. In both directions the caller's output is replaced only
 * on success.
 */
#include "app/stored_form.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "app/layouts.h"

namespace infusotto {

namespace {

constexpr std::array<std::uint8_t, 4> kSignature = {0xFF, 0xCC, 0x31, 0x00};
// {33AD4F3A-6699-11CF-B70C-00AA0060D393}, the first three groups little-endian.
constexpr std::array<std::uint8_t, 16> kWindowClass = {0x3A, 0x4F, 0xAD, 0x33, 0x99, 0x66, 0xCF, 0x11,
                                                       0xB7, 0x0C, 0x00, 0xAA, 0x00, 0x60, 0xD3, 0x93};
constexpr std::size_t kIdentifierSize = 16;
constexpr std::size_t kZeroFieldSize = 36;
// Signature 4, control count 1, three identifiers of 16 and the zero field of 36: 4 + 1 + 48 + 36
// = 89. A header field added or resized moves this offset, and the reader's length check and the
// writer's 4 GiB check both subtract it.
constexpr std::size_t kLengthOffset = 89;  // the definition length counts from its own field

constexpr std::uint8_t kWindowKind = 0x0D;
constexpr std::uint8_t kPropertyListEnd = 0xFF;
// The link bytes tell the reader what follows a block: 01 comes after the window, 03 after a
// control with another behind it, 02 after the last one. With three controls the links are 01, 03,
// 03, 02, and then the end byte 04.
constexpr std::uint8_t kLinkAfterWindow = 0x01;
constexpr std::uint8_t kLinkMoreControls = 0x03;
constexpr std::uint8_t kLinkLastControl = 0x02;
constexpr std::uint8_t kEndByte = 0x04;
constexpr std::array<std::uint8_t, 4> kPictureSignature = {'l', 't', 0, 0};
constexpr std::uint32_t kPictureHeadSize = 8;  // signature and image length

// The settings that have no field, as the design tool saved them.
constexpr std::uint32_t kWindowSetting19 = 0x00420001;  // the bytes 01 00 42 00
constexpr std::uint32_t kWindowSetting23 = 0xFFFFFFFF;
constexpr std::uint8_t kTextFieldSetting = 2;
constexpr std::uint8_t kLabelSetting = 2;

// How a value lies in the bytes. read_value and write_value both switch on this and must agree on
// width and order, because only a text or a picture carries its own length.
enum class Encoding : std::uint8_t { Text, U8, U16, U32, Box16, Box32, Picture };

// What a property stands for: a field of the definitions, or a setting without one.
enum class Meaning : std::uint8_t {
    Caption, Text, BackColor, Picture, Client, Box, TabIndex, Enabled, Interval,
    WindowSetting19, WindowSetting23, NameCopy, TextFieldSetting, LabelSetting, DesignLeft, DesignTop,
};

// One row binds a code to its encoding and meaning. A code has a meaning only within its own
// table: 24 is the name copy in a window but a one-byte setting in a text box.
struct Property {
    std::uint8_t code;
    Encoding encoding;
    Meaning meaning;
};

constexpr Property kWindowProperties[] = {
    {0x01, Encoding::Text, Meaning::Caption},
    {0x03, Encoding::U32, Meaning::BackColor},
    {0x19, Encoding::U32, Meaning::WindowSetting19},
    {0x21, Encoding::Picture, Meaning::Picture},
    {0x23, Encoding::U32, Meaning::WindowSetting23},
    {0x24, Encoding::Text, Meaning::NameCopy},
    {0x35, Encoding::Box32, Meaning::Client},
};
constexpr Property kCommandButtonProperties[] = {
    {0x01, Encoding::Text, Meaning::Caption},
    {0x04, Encoding::Box16, Meaning::Box},
    {0x11, Encoding::U16, Meaning::TabIndex},
};
constexpr Property kTextBoxProperties[] = {
    {0x04, Encoding::Box16, Meaning::Box},
    {0x0B, Encoding::Text, Meaning::Text},
    {0x12, Encoding::U16, Meaning::TabIndex},
    {0x24, Encoding::U8, Meaning::TextFieldSetting},
};
constexpr Property kLabelProperties[] = {
    {0x01, Encoding::Text, Meaning::Caption},
    {0x05, Encoding::Box16, Meaning::Box},
    {0x12, Encoding::U16, Meaning::TabIndex},
    {0x14, Encoding::U8, Meaning::LabelSetting},
};
// A timer has no box and no tab index here, so check_control refuses a timer definition that has
// either. Its two design coordinates are constants and not fields of the definition.
constexpr Property kTimerProperties[] = {
    {0x02, Encoding::U8, Meaning::Enabled},
    {0x03, Encoding::U32, Meaning::Interval},
    {0x07, Encoding::U32, Meaning::DesignLeft},
    {0x08, Encoding::U32, Meaning::DesignTop},
};
constexpr Property kImageProperties[] = {
    {0x02, Encoding::Picture, Meaning::Picture},
    {0x03, Encoding::Box16, Meaning::Box},
};

// The writer keeps the codes in order by walking these tables, so they must be.
constexpr bool ascending(std::span<const Property> table) {
    // The predicate looks for a neighbour that is not strictly greater, so a code listed twice
    // fails as well as one out of order. read_block refuses both in the bytes.
    return std::adjacent_find(table.begin(), table.end(),
                              [](const Property& a, const Property& b) { return a.code >= b.code; }) == table.end();
}
static_assert(ascending(kWindowProperties) && ascending(kCommandButtonProperties) && ascending(kTextBoxProperties) &&
              ascending(kLabelProperties) && ascending(kTimerProperties) && ascending(kImageProperties));

std::span<const Property> properties_of(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return kCommandButtonProperties;
    case ControlKind::TextBox: return kTextBoxProperties;
    case ControlKind::Label: return kLabelProperties;
    case ControlKind::Image: return kImageProperties;
    case ControlKind::Timer: return kTimerProperties;
    }
    return {};
}

bool carries(std::span<const Property> table, Meaning meaning) {
    return std::any_of(table.begin(), table.end(), [&](const Property& p) { return p.meaning == meaning; });
}

// control_kind_of inverts this by trying the kinds in turn, so two kinds must never share a code.
// The 0 for a value outside the enumeration belongs to no kind.
std::uint8_t code_of(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return 0x04;
    case ControlKind::TextBox: return 0x02;
    case ControlKind::Label: return 0x01;
    case ControlKind::Image: return 0x18;
    case ControlKind::Timer: return 0x0B;
    }
    return 0;
}

std::optional<ControlKind> control_kind_of(std::uint8_t code) {
    // A kind missing from this list could be written but not read back, so a new kind goes here as
    // well as into code_of and properties_of.
    for (ControlKind kind : {ControlKind::CommandButton, ControlKind::TextBox, ControlKind::Label, ControlKind::Image,
                             ControlKind::Timer})
        if (code_of(kind) == code) return kind;
    return std::nullopt;
}

// Each kind's two identifiers: fixed values of our own, with the kind's index and which of
// the two it is in the first byte, so that all twelve differ.
std::array<std::uint8_t, kIdentifierSize> kind_identifier(FormKind kind, unsigned which) {
    std::array<std::uint8_t, kIdentifierSize> id = {0x00, 0x7A, 0x1C, 0x5F, 0x3E, 0x0B, 0x0F, 0x4E,
                                                    0x9C, 0x1D, 0x3A, 0x7B, 0x2E, 0x64, 0xD0, 0xB1};
    // The high four bits say which identifier it is, the low four hold the kind's index: the
    // second identifier of kind 3 begins with 0x13. The index must stay below 16, since kind 16's
    // first identifier would begin with 0x10, the same as the second of kind 0.
    id[0] = static_cast<std::uint8_t>(which << 4 | index_of(kind));
    return id;
}

// A JFIF file from its start-of-image marker to its end-of-image marker.
bool whole_jpeg(std::span<const std::uint8_t> image) {
    const std::size_t n = image.size();
    // The size is tested first, because n - 2 would wrap on an input shorter than two bytes. Four
    // bytes are the least that hold both markers without sharing any; what lies between the
    // markers is not examined.
    return n >= 4 && image[0] == 0xFF && image[1] == 0xD8 && image[n - 2] == 0xFF && image[n - 1] == 0xD9;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}
std::string hex(std::uint8_t byte) { return hex(std::span(&byte, 1)); }

// Chooses the noun by the count, so the message says "1 controllo" but "0 controlli" and "3
// controlli".
std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// --- Reading --------------------------------------------------------------------------

// A property's value as read, before it goes to its field.
struct ReadValue {
    std::string text;
    // U8 and U16 values are widened into this. apply narrows a tab index again without loss,
    // because the tables that have one store it as U16.
    std::uint32_t number = 0;
    Box box;
    Picture picture;
};

// A cursor over the input that never reads past its limit: the input's end, or the end of
// the block being read. The first problem found is kept.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes), m_limit(bytes.size()) {}

    std::size_t pos() const { return m_pos; }
    std::size_t left() const { return m_limit - m_pos; }
    std::optional<ReadProblem> problem() const { return m_problem; }

    // Narrows reads to end at end; returns the limit to put back.
    std::size_t limit_to(std::size_t end) { return std::exchange(m_limit, end); }

    // Returns false so that a caller can fail and return in one statement. A read that gives up
    // must come through here: read_definition answers with problem(), and an empty one would look
    // like success to its caller.
    bool fail(std::size_t offset, const std::string& what) {
        if (!m_problem) m_problem = ReadProblem{offset, "offset " + std::to_string(offset) + ": " + what};
        return false;
    }

    // The other reads are all built on this one bounds check. The result is a view into the input
    // and not a copy, so the input must outlive it. A refused take leaves the position unchanged,
    // and comparing n with left(), instead of adding it to the position, keeps a huge stored
    // length from wrapping. The message ends in "nel blocco" when a block's end, and not the
    // input's, was the limit.
    bool take(std::size_t n, std::string_view what, std::span<const std::uint8_t>& out) {
        if (left() < n) {
            const std::string expected = n == 1 ? "atteso 1 byte" : "attesi " + std::to_string(n) + " byte";
            return fail(m_pos, expected + " per " + std::string(what) + ", ne restano " + std::to_string(left()) +
                                   (m_limit < m_bytes.size() ? " nel blocco" : ""));
        }
        out = m_bytes.subspan(m_pos, n);
        m_pos += n;
        return true;
    }
    bool skip(std::size_t n, std::string_view what) {
        std::span<const std::uint8_t> ignored;
        return take(n, what, ignored);
    }
    bool u8(std::uint8_t& v, std::string_view what) {
        std::span<const std::uint8_t> b;
        if (!take(1, what, b)) return false;
        v = b[0];
        return true;
    }
    bool u16(std::uint16_t& v, std::string_view what) {
        std::span<const std::uint8_t> b;
        if (!take(2, what, b)) return false;
        v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool u32(std::uint32_t& v, std::string_view what) {
        std::span<const std::uint8_t> b;
        if (!take(4, what, b)) return false;
        // Least significant byte first: 78 56 34 12 gives 0x12345678. Each byte is widened to
        // unsigned before its shift, because a top byte of 0x80 or more, shifted by 24 as an int,
        // would reach the sign bit.
        v = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
        return true;
    }
    bool text(std::string& out, std::string_view what) {
        // A text is a 16-bit length, the characters, and a closing zero that the length does not
        // count: "OK" is stored as 02 00 4F 4B 00. The output is assigned only after the zero has
        // been seen.
        std::uint16_t length = 0;
        std::span<const std::uint8_t> chars;
        if (!u16(length, what) || !take(length, what, chars)) return false;
        const std::size_t zero_at = m_pos;
        std::uint8_t zero = 0;
        if (!u8(zero, "lo zero che chiude " + std::string(what))) return false;
        if (zero != 0) return fail(zero_at, "manca lo zero che chiude " + std::string(what) + ": trovato " + hex(zero));
        out.assign(chars.begin(), chars.end());
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    std::size_t m_limit;
    std::optional<ReadProblem> m_problem;
};

bool read_picture(Reader& r, Picture& out) {
    // The offsets in the messages count from the block length field found here: the signature lies
    // 4 bytes further on, the image length 8 and the image itself 12.
    const std::size_t at = r.pos();
    std::uint32_t block_length = 0;
    std::uint32_t image_length = 0;
    std::span<const std::uint8_t> signature;
    if (!r.u32(block_length, "la lunghezza del blocco dell'immagine") ||
        !r.take(kPictureSignature.size(), "la firma dell'immagine", signature))
        return false;
    if (!std::equal(signature.begin(), signature.end(), kPictureSignature.begin()))
        return r.fail(at + 4, "firma dell'immagine attesa 6C 74 00 00, trovata " + hex(signature));
    if (!r.u32(image_length, "la lunghezza dell'immagine")) return false;
    // The block length counts the signature and the image length but not itself, so an image of
    // 100 bytes needs a block length of 108. The sum is made in 64 bits, because in 32 an image
    // length of 0xFFFFFFFC would wrap to 4 and could match a false block length.
    if (std::uint64_t{image_length} + kPictureHeadSize != block_length) {
        return r.fail(at, "il blocco dell'immagine dice " + std::to_string(block_length) +
                              " byte, ma con un'immagine di " + std::to_string(image_length) + " byte ne conta " +
                              std::to_string(std::uint64_t{image_length} + kPictureHeadSize) + " (immagine + 8)");
    }
    std::span<const std::uint8_t> image;
    if (!r.take(image_length, "l'immagine", image)) return false;
    if (!whole_jpeg(image))
        return r.fail(at + kPictureHeadSize + 4, "l'immagine non va dal marcatore FF D8 al marcatore FF D9");
    out.assign(image.begin(), image.end());
    return true;
}

bool read_value(Reader& r, const Property& p, ReadValue& v) {
    const std::string what = "la proprietà " + hex(p.code);
    switch (p.encoding) {
    case Encoding::Text: return r.text(v.text, what);
    case Encoding::U8: {
        std::uint8_t n = 0;
        if (!r.u8(n, what)) return false;
        v.number = n;
        return true;
    }
    case Encoding::U16: {
        std::uint16_t n = 0;
        if (!r.u16(n, what)) return false;
        v.number = n;
        return true;
    }
    case Encoding::U32: return r.u32(v.number, what);
    case Encoding::Box16: {
        // Left, top, width and height in that order, each from 0 to 65535. A control read from
        // bytes therefore never has a negative coordinate, and check_control refuses to write one.
        std::uint16_t b[4] = {};
        for (auto& n : b)
            if (!r.u16(n, what)) return false;
        v.box = {b[0], b[1], b[2], b[3]};
        return true;
    }
    case Encoding::Box32: {
        std::uint32_t b[4] = {};
        for (auto& n : b)
            if (!r.u32(n, what)) return false;
        // Screen coordinates: the stored bits are the signed value.
        v.box = {static_cast<std::int32_t>(b[0]), static_cast<std::int32_t>(b[1]), static_cast<std::int32_t>(b[2]),
                 static_cast<std::int32_t>(b[3])};
        return true;
    }
    case Encoding::Picture: return read_picture(r, v.picture);
    }
    return false;
}

// Text and picture are moved out of the value, so it can be applied once only. The name copy ends
// in the default case too, because the window's name is taken from the head of its block.
void apply(Meaning meaning, ReadValue& v, WindowDefinition& window) {
    switch (meaning) {
    case Meaning::Caption: window.caption = std::move(v.text); break;
    case Meaning::BackColor: window.back_color = v.number; break;
    case Meaning::Picture: window.picture = std::move(v.picture); break;
    case Meaning::Client: window.client = v.box; break;
    default: break;  // a setting with no field
    }
}

// A property absent from the block never gets here, and its field keeps the default of
// ControlDefinition; the writer counts on that when it leaves a property out. Any stored Enabled
// other than 0 means true.
void apply(Meaning meaning, ReadValue& v, ControlDefinition& control) {
    switch (meaning) {
    case Meaning::Caption: control.caption = std::move(v.text); break;
    case Meaning::Text: control.text = std::move(v.text); break;
    case Meaning::Picture: control.picture = std::move(v.picture); break;
    case Meaning::Box: control.box = v.box; break;
    case Meaning::TabIndex: control.tab_index = static_cast<std::uint16_t>(v.number); break;
    case Meaning::Enabled: control.enabled = v.number != 0; break;
    case Meaning::Interval: control.interval = v.number; break;
    default: break;  // a setting with no field
    }
}

// One block, from its length field through the FF after its properties: the window's
// (id 0) or a control's, which is added to def.
bool read_block(Reader& r, std::uint8_t id, WindowDefinition& def) {
    const bool window = id == 0;
    const std::size_t start = r.pos();
    std::uint32_t length = 0;
    if (!r.u32(length, "la lunghezza del blocco")) return false;
    // The length includes its own four bytes, which have been read already: a window block at
    // offset 93 that says 20 ends at 113 and needs 16 more bytes. The test against 4 comes first
    // because the subtraction is unsigned and would wrap.
    if (length < 4 || length - 4 > r.left()) {
        return r.fail(start, "la lunghezza del blocco dice " + std::to_string(length) + " byte, dall'offset " +
                                 std::to_string(start) + " ne restano " + std::to_string(r.left() + 4));
    }
    const std::size_t end = start + length;
    // From here no read can go past the block's end, so a bad length inside it is reported here
    // and cannot swallow the next block. The outer limit is put back only on success, since a
    // failure ends the whole read.
    const std::size_t outer_limit = r.limit_to(end);

    const std::size_t id_at = r.pos();
    std::uint8_t stored_id = 0;
    if (!r.u8(stored_id, "l'id")) return false;
    if (stored_id != id) {
        return r.fail(id_at, "id atteso " + std::to_string(id) + (window ? " per la finestra" : " per il controllo") +
                                 ", trovato " + std::to_string(stored_id));
    }
    std::string name;
    if (!r.text(name, "il nome")) return false;
    const std::size_t kind_at = r.pos();
    std::uint8_t kind_code = 0;
    if (!r.u8(kind_code, "il tipo")) return false;

    ControlDefinition control;
    std::span<const Property> table = kWindowProperties;
    std::string owner = "la finestra";
    if (window) {
        if (kind_code != kWindowKind)
            return r.fail(kind_at, "tipo atteso 0D per la finestra, trovato " + hex(kind_code));
        def.name = std::move(name);
    } else {
        const auto kind = control_kind_of(kind_code);
        if (!kind) return r.fail(kind_at, "tipo di controllo sconosciuto " + hex(kind_code));
        control.id = id;
        control.name = std::move(name);
        control.kind = *kind;
        table = properties_of(*kind);
        owner = std::string(name_of(*kind));
    }

    // Empty until the first property, which has no code before it to exceed. The strict order that
    // follows also rules out a property given twice, so no value can overwrite an earlier one.
    std::optional<std::uint8_t> previous;
    for (;;) {
        const std::size_t code_at = r.pos();
        std::uint8_t code = 0;
        if (!r.u8(code, "un codice di proprietà o il byte FF")) return false;
        if (code == kPropertyListEnd) break;
        // The size of a value is known only from its table row. An unknown code therefore cannot
        // be stepped over, and it ends the read.
        const auto p = std::find_if(table.begin(), table.end(), [&](const Property& q) { return q.code == code; });
        if (p == table.end()) return r.fail(code_at, "codice di proprietà " + hex(code) + " sconosciuto per " + owner);
        if (previous && code <= *previous) {
            return r.fail(code_at, "codice di proprietà " + hex(code) + " dopo " + hex(*previous) +
                                       ": i codici vanno in ordine crescente, ciascuno una volta");
        }
        previous = code;
        ReadValue value;
        if (!read_value(r, *p, value)) return false;
        if (window)
            apply(p->meaning, value, def);
        else
            apply(p->meaning, value, control);
    }
    // The FF must be the last byte of the block. Reads beyond the end have failed before this
    // point, so a difference here means bytes left over between the FF and the stated end.
    if (r.pos() != end) {
        return r.fail(start, "la lunghezza del blocco dice " + std::to_string(length) +
                                 " byte, ma le proprietà finiscono con FF all'offset " + std::to_string(r.pos() - 1));
    }
    r.limit_to(outer_limit);
    // Added only when the whole block has been read, so the list keeps the order of the ids: the
    // control with id 1 is at index 0.
    if (!window) def.controls.push_back(std::move(control));
    return true;
}

bool read_whole(std::span<const std::uint8_t> bytes, Reader& r, WindowDefinition& def) {
    std::span<const std::uint8_t> signature;
    if (!r.take(kSignature.size(), "la firma", signature)) return false;
    if (!std::equal(signature.begin(), signature.end(), kSignature.begin()))
        return r.fail(0, "firma attesa FF CC 31 00, trovata " + hex(signature));
    const std::size_t count_at = r.pos();
    std::uint8_t count = 0;
    // The identifiers and the zero field are stepped over without being compared, so other values
    // there do not stop a read. They still have to be present in full.
    if (!r.u8(count, "il numero dei controlli") || !r.skip(kIdentifierSize, "l'identificatore della finestra") ||
        !r.skip(kIdentifierSize, "l'identificatore dell'interfaccia") ||
        !r.skip(kIdentifierSize, "l'identificatore della classe") || !r.skip(kZeroFieldSize, "il campo di zeri"))
        return false;
    std::uint32_t length = 0;
    if (!r.u32(length, "la lunghezza della definizione")) return false;
    // The length field has just been read, so the input has at least 93 bytes and the subtraction
    // cannot wrap. An input of 200 bytes must state 111 here.
    if (length != bytes.size() - kLengthOffset) {
        return r.fail(kLengthOffset, "la lunghezza della definizione dice " + std::to_string(length) +
                                         " byte, dall'offset 89 ce ne sono " +
                                         std::to_string(bytes.size() - kLengthOffset));
    }

    if (!read_block(r, 0, def)) return false;
    std::size_t link_at = r.pos();
    std::uint8_t link = 0;
    if (!r.u8(link, "il byte di collegamento")) return false;
    if (link != kLinkAfterWindow)
        return r.fail(link_at, "byte di collegamento atteso 01 dopo la finestra, trovato " + hex(link));

    const std::string declared = "l'intestazione (offset " + std::to_string(count_at) + ") dichiara " +
                                 count_of(count, "controllo", "controlli");
    // n counts the controls and is also the id each block must carry. With a declared count of 2,
    // block 1 must be followed by 03 and block 2 by 02; a 02 after block 1 or a 03 after block 2
    // contradicts the header. A count of 0 is never accepted, because one control is read before
    // the count is compared.
    for (std::size_t n = 1;; ++n) {
        if (!read_block(r, static_cast<std::uint8_t>(n), def)) return false;
        link_at = r.pos();
        if (!r.u8(link, "il byte di collegamento")) return false;
        if (link == kLinkLastControl) {
            if (n != count)
                return r.fail(link_at, declared + ", ma il byte 02 chiude il controllo " + std::to_string(n));
            break;
        }
        if (link != kLinkMoreControls)
            return r.fail(link_at, "byte di collegamento atteso 03 o 02 dopo un controllo, trovato " + hex(link));
        if (n == count) return r.fail(link_at, declared + ", ma il byte 03 ne annuncia un altro");
    }

    const std::size_t end_at = r.pos();
    std::uint8_t end = 0;
    if (!r.u8(end, "il byte finale")) return false;
    if (end != kEndByte) return r.fail(end_at, "byte finale atteso 04, trovato " + hex(end));
    // The length check ties the stated length to the size of the input, but not to where the
    // blocks end. Bytes behind a proper end byte are found only here.
    if (r.left() != 0) return r.fail(r.pos(), std::to_string(r.left()) + " byte oltre il byte finale 04");
    return true;
}

// --- Writing --------------------------------------------------------------------------

// A property's value as it is written; only present where it differs from the default.
struct WriteValue {
    // Text and picture are views into the definition, which must stay alive until the value is
    // written. Only the member that the property's encoding uses is set.
    std::string_view text = {};
    std::uint32_t number = 0;
    Box box = {};
    std::span<const std::uint8_t> picture = {};
};

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}

    std::size_t size() const { return m_out.size(); }
    void u8(std::uint8_t v) { m_out.push_back(v); }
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
        const std::size_t at = m_out.size();
        m_out.resize(at + b.size());
        std::copy(b.begin(), b.end(), m_out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    void text(std::string_view s) {  // lengths are checked before anything is written
        u16(static_cast<std::uint16_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
        u8(0);
    }
    // A 32-bit length filled in later with the bytes from `from` to the end so far.
    std::size_t length_field() {
        // The field is remembered as an offset and not as a pointer, because later writes may
        // reallocate the vector. Its zeros stand until fill_length replaces them.
        const std::size_t at = size();
        u32(0);
        return at;
    }
    void fill_length(std::size_t at, std::size_t from) {
        // Callers pass the field's own offset as the start too, so the length includes its four
        // bytes. The smallest block, with an empty name and no properties, counts 4 for the
        // length, 1 for the id, 3 for the name, 1 for the kind and 1 for the FF: 10.
        const auto v = static_cast<std::uint32_t>(size() - from);
        for (std::size_t i = 0; i < 4; ++i) m_out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

private:
    std::vector<std::uint8_t>& m_out;
};

// No value means that the property is left out of the block. Setting 19 and the name copy are
// written for every window, setting 23 only when the extras ask for it. The colour is tested for
// being present, so a colour of 0 is still stored.
std::optional<WriteValue> window_value(Meaning meaning, const WindowDefinition& def, const StoredExtras& extras) {
    switch (meaning) {
    case Meaning::Caption:
        if (!def.caption.empty()) return WriteValue{.text = def.caption};
        break;
    case Meaning::BackColor:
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

// Answers by meaning alone, whatever the control's kind. check_control relies on this to find a
// filled field that the kind has no place for. The constant settings always have a value, but
// write_block asks for them only where the kind's table lists them.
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
        // The test is for presence, not for zero: a control whose tab index is 0 has it stored,
        // while one without an index has no such property.
        if (c.tab_index) return WriteValue{.number = *c.tab_index};
        break;
    case Meaning::Enabled:
        // Only a disabled control stores this property, so a timer block without it reads as
        // enabled.
        if (!c.enabled) return WriteValue{.number = 0};
        break;
    case Meaning::Interval:
        if (c.interval != 0) return WriteValue{.number = c.interval};
        break;
    case Meaning::TextFieldSetting: return WriteValue{.number = kTextFieldSetting};
    case Meaning::LabelSetting: return WriteValue{.number = kLabelSetting};
    case Meaning::DesignLeft: return WriteValue{.number = kTimerDesignLeft};
    case Meaning::DesignTop: return WriteValue{.number = kTimerDesignTop};
    default: break;
    }
    return std::nullopt;
}

// The counterpart of read_value: each case must produce the bytes that the same case there
// consumes, or everything after the value is read out of step.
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
        // The cast keeps all 32 bits, so -1 is stored as FF FF FF FF and read back as -1. That is
        // why a window's client area needs no range check, unlike a control's box.
        for (std::int32_t n : {v.box.left, v.box.top, v.box.width, v.box.height}) w.u32(static_cast<std::uint32_t>(n));
        break;
    case Encoding::Picture:
        // The first length leaves out its own field, the second counts the image alone: an image
        // of 100 bytes is stored as 108, the signature, 100 and the image, 112 bytes together.
        w.u32(static_cast<std::uint32_t>(v.picture.size() + kPictureHeadSize));
        w.bytes(kPictureSignature);
        w.u32(static_cast<std::uint32_t>(v.picture.size()));
        w.bytes(v.picture);
        break;
    }
}

// value_of turns a meaning into its value or into nothing, so one routine serves the window and
// its controls. Walking the table, and not the fields of the definition, yields the rising codes
// that read_block insists on.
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
    w.fill_length(start, start);
}

std::optional<std::string> check_text(const std::string& where, std::string_view field, std::string_view text) {
    // The stored length leaves out the closing zero, so a text of exactly 65535 bytes still fits.
    if (text.size() <= std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return where + ": " + std::string(field) + " è lungo " + std::to_string(text.size()) + " byte, più di 65535";
}

std::optional<std::string> check_picture(const std::string& where, const Picture& picture) {
    // An empty picture passes because it is not written at all.
    if (picture.empty() || whole_jpeg(picture)) return std::nullopt;
    return where + ": l'immagine non va dal marcatore FF D8 al marcatore FF D9";
}

// Whether the byte form can hold the control as it is: every field that differs from its
// default has a place in the control's kind, and fits it.
std::optional<std::string> check_control(const std::string& window, std::size_t index, const ControlDefinition& c) {
    const std::string where = window + "." + c.name;
    // Ids must run 1, 2, 3 in list order, because the reader expects each control block to carry
    // its position as its id. The window itself has id 0.
    if (c.id != index + 1)
        return where + ": Id " + std::to_string(c.id) + " invece di " + std::to_string(index + 1);
    const auto table = properties_of(c.kind);
    // Only real fields are listed. The constant settings have a value for every kind, so listing
    // them would refuse each kind whose table lacks them. A timer with a caption is refused here,
    // while one whose caption is empty passes.
    const std::pair<Meaning, const char*> fields[] = {
        {Meaning::Caption, "Caption"}, {Meaning::Text, "Text"},       {Meaning::Box, "Left, Top, Width, Height"},
        {Meaning::TabIndex, "TabIndex"}, {Meaning::Picture, "Picture"}, {Meaning::Enabled, "Enabled"},
        {Meaning::Interval, "Interval"},
    };
    for (const auto& [meaning, field] : fields) {
        if (control_value(meaning, c) && !carries(table, meaning))
            return where + ": un " + std::string(name_of(c.kind)) + " non ha posto per " + field;
    }
    // The box is stored in 16 bits without sign. Without this check a left of -1 would be cut to
    // FF FF and read back as 65535. For a kind without a box, the loop above has already made sure
    // that it equals the default.
    if (carries(table, Meaning::Box)) {
        const std::pair<std::int32_t, const char*> sides[] = {
            {c.box.left, "Left"}, {c.box.top, "Top"}, {c.box.width, "Width"}, {c.box.height, "Height"}};
        for (const auto& [v, side] : sides) {
            if (v < 0 || v > std::numeric_limits<std::uint16_t>::max())
                return where + ": " + side + " " + std::to_string(v) + " non sta in 16 bit senza segno";
        }
    }
    if (auto p = check_text(where, "il nome", c.name)) return p;
    if (auto p = check_text(where, "Caption", c.caption)) return p;
    if (auto p = check_text(where, "Text", c.text)) return p;
    return check_picture(where, c.picture);
}

std::optional<std::string> check_window(const WindowDefinition& def) {
    // The number of controls must be from 1 to 255: the header holds it in one byte, and the
    // reader expects at least one control block after the window.
    if (def.controls.empty()) return def.name + ": una finestra senza controlli non ha forma salvata";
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
    // This has to come before any writing, because the Writer casts text lengths, ids and
    // coordinates down without looking at them.
    if (auto problem = check_window(def)) return problem;
    std::vector<std::uint8_t> bytes;
    Writer w(bytes);
    w.bytes(kSignature);
    w.u8(static_cast<std::uint8_t>(def.controls.size()));
    w.bytes(kind_identifier(extras.kind, 0));
    w.bytes(kind_identifier(extras.kind, 1));
    w.bytes(kWindowClass);
    // The Writer holds a reference to this vector, so its size() and its next write take the added
    // zeros into account.
    bytes.resize(bytes.size() + kZeroFieldSize, 0);
    const std::size_t length_at = w.length_field();

    write_block(w, 0, def.name, kWindowKind, kWindowProperties,
                [&](Meaning m) { return window_value(m, def, extras); });
    w.u8(kLinkAfterWindow);
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        write_block(w, c.id, c.name, code_of(c.kind), properties_of(c.kind),
                    [&](Meaning m) { return control_value(m, c); });
        w.u8(i + 1 == def.controls.size() ? kLinkLastControl : kLinkMoreControls);
    }
    w.u8(kEndByte);
    // The total is known only now. This one test also covers the picture and block lengths that
    // were cast to 32 bits on the way: if one of them had been too large, the whole would be
    // larger still.
    if (bytes.size() - kLengthOffset > std::numeric_limits<std::uint32_t>::max())
        return def.name + ": la definizione supera i 4 GiB che la sua lunghezza può contare";
    // The definition length runs from its own first byte through the end byte, which is why it is
    // filled in after everything else has been written.
    w.fill_length(length_at, length_at);
    out = std::move(bytes);
    return std::nullopt;
}

std::optional<std::string> write_definition(FormKind kind, std::vector<std::uint8_t>& out) {
    const WindowLayout& layout = design_layout(kind);
    // The definition made here is a temporary that lives until the inner call returns. That is
    // long enough for the views into it, which are used only while writing.
    return write_definition(make_definition(layout), {.kind = kind, .has_setting_23 = layout.has_setting_23}, out);
}

std::optional<ReadProblem> read_definition(std::span<const std::uint8_t> bytes, WindowDefinition& out) {
    Reader r(bytes);
    // Starting from a fresh definition gives properties absent from the bytes their defaults, and
    // not whatever the caller's object held before.
    WindowDefinition def;
    if (!read_whole(bytes, r, def)) return r.problem();
    out = std::move(def);
    return std::nullopt;
}

}  // namespace infusotto
