#include "app/stored_form.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/stored_format.h"

namespace infusotto {

using namespace stored;

namespace {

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

std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A property's value as read, before it goes to its field.
struct ReadValue {
    std::string text;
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

    bool fail(std::size_t offset, const std::string& what) {
        if (!m_problem) m_problem = ReadProblem{offset, "offset " + std::to_string(offset) + ": " + what};
        return false;
    }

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
        v = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
        return true;
    }
    bool text(std::string& out, std::string_view what) {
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

void apply(Meaning meaning, ReadValue& v, WindowDefinition& window) {
    switch (meaning) {
    case Meaning::Caption: window.caption = std::move(v.text); break;
    case Meaning::BackColor: window.back_color = v.number; break;
    case Meaning::Picture: window.picture = std::move(v.picture); break;
    case Meaning::Client: window.client = v.box; break;
    default: break;  // a setting with no field
    }
}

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

// What opens every block: its length (the reader is narrowed to the block), id, name and
// kind code.
struct BlockHead {
    std::size_t start = 0;
    std::uint32_t length = 0;
    std::string name;
    std::size_t kind_at = 0;
    std::uint8_t kind_code = 0;
    std::size_t outer_limit = 0;
};

bool read_head(Reader& r, std::uint8_t id, BlockHead& head) {
    head.start = r.pos();
    if (!r.u32(head.length, "la lunghezza del blocco")) return false;
    if (head.length < 4 || head.length - 4 > r.left()) {
        return r.fail(head.start, "la lunghezza del blocco dice " + std::to_string(head.length) + " byte, dall'offset " +
                                      std::to_string(head.start) + " ne restano " + std::to_string(r.left() + 4));
    }
    head.outer_limit = r.limit_to(head.start + head.length);

    const std::size_t id_at = r.pos();
    std::uint8_t stored_id = 0;
    if (!r.u8(stored_id, "l'id")) return false;
    if (stored_id != id) {
        return r.fail(id_at, "id atteso " + std::to_string(id) + (id == 0 ? " per la finestra" : " per il controllo") +
                                 ", trovato " + std::to_string(stored_id));
    }
    if (!r.text(head.name, "il nome")) return false;
    head.kind_at = r.pos();
    return r.u8(head.kind_code, "il tipo");
}

// Property entries up to the byte FF, in ascending code, each handed to its field of target.
template <class Target>
bool read_properties(Reader& r, std::span<const Property> table, const std::string& owner, Target& target) {
    std::optional<std::uint8_t> previous;
    for (;;) {
        const std::size_t code_at = r.pos();
        std::uint8_t code = 0;
        if (!r.u8(code, "un codice di proprietà o il byte FF")) return false;
        if (code == kPropertyListEnd) return true;
        const auto p = std::find_if(table.begin(), table.end(), [&](const Property& q) { return q.code == code; });
        if (p == table.end()) return r.fail(code_at, "codice di proprietà " + hex(code) + " sconosciuto per " + owner);
        if (previous && code <= *previous) {
            return r.fail(code_at, "codice di proprietà " + hex(code) + " dopo " + hex(*previous) +
                                       ": i codici vanno in ordine crescente, ciascuno una volta");
        }
        previous = code;
        ReadValue value;
        if (!read_value(r, *p, value)) return false;
        apply(p->meaning, value, target);
    }
}

// The block ends on its FF exactly; then reads go on to the outer limit again.
bool close_block(Reader& r, const BlockHead& head) {
    if (r.pos() != head.start + head.length) {
        return r.fail(head.start, "la lunghezza del blocco dice " + std::to_string(head.length) +
                                      " byte, ma le proprietà finiscono con FF all'offset " +
                                      std::to_string(r.pos() - 1));
    }
    r.limit_to(head.outer_limit);
    return true;
}

bool read_window_block(Reader& r, WindowDefinition& def) {
    BlockHead head;
    if (!read_head(r, 0, head)) return false;
    if (head.kind_code != kWindowKind)
        return r.fail(head.kind_at, "tipo atteso 0D per la finestra, trovato " + hex(head.kind_code));
    def.name = std::move(head.name);
    return read_properties(r, kWindowProperties, "la finestra", def) && close_block(r, head);
}

bool read_control_block(Reader& r, std::uint8_t id, WindowDefinition& def) {
    BlockHead head;
    if (!read_head(r, id, head)) return false;
    const auto kind = control_kind_of(head.kind_code);
    if (!kind) return r.fail(head.kind_at, "tipo di controllo sconosciuto " + hex(head.kind_code));
    ControlDefinition control;
    control.id = id;
    control.name = std::move(head.name);
    control.kind = *kind;
    if (!read_properties(r, properties_of(*kind), std::string(name_of(*kind)), control) || !close_block(r, head))
        return false;
    def.controls.push_back(std::move(control));
    return true;
}

bool read_whole(std::span<const std::uint8_t> bytes, Reader& r, WindowDefinition& def) {
    std::span<const std::uint8_t> signature;
    if (!r.take(kSignature.size(), "la firma", signature)) return false;
    if (!std::equal(signature.begin(), signature.end(), kSignature.begin()))
        return r.fail(0, "firma attesa FF CC 31 00, trovata " + hex(signature));
    const std::size_t count_at = r.pos();
    std::uint8_t count = 0;
    if (!r.u8(count, "il numero dei controlli") || !r.skip(kIdentifierSize, "l'identificatore della finestra") ||
        !r.skip(kIdentifierSize, "l'identificatore dell'interfaccia") ||
        !r.skip(kIdentifierSize, "l'identificatore della classe") || !r.skip(kZeroFieldSize, "il campo di zeri"))
        return false;
    std::uint32_t length = 0;
    if (!r.u32(length, "la lunghezza della definizione")) return false;
    if (length != bytes.size() - kLengthOffset) {
        return r.fail(kLengthOffset, "la lunghezza della definizione dice " + std::to_string(length) +
                                         " byte, dall'offset 89 ce ne sono " +
                                         std::to_string(bytes.size() - kLengthOffset));
    }

    if (!read_window_block(r, def)) return false;
    std::size_t link_at = r.pos();
    std::uint8_t link = 0;
    if (!r.u8(link, "il byte di collegamento")) return false;
    if (link != kLinkAfterWindow)
        return r.fail(link_at, "byte di collegamento atteso 01 dopo la finestra, trovato " + hex(link));

    const std::string declared = "l'intestazione (offset " + std::to_string(count_at) + ") dichiara " +
                                 count_of(count, "controllo", "controlli");
    for (std::size_t n = 1;; ++n) {
        if (!read_control_block(r, static_cast<std::uint8_t>(n), def)) return false;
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
    if (r.left() != 0) return r.fail(r.pos(), std::to_string(r.left()) + " byte oltre il byte finale 04");
    return true;
}

}  // namespace

std::optional<ReadProblem> read_definition(std::span<const std::uint8_t> bytes, WindowDefinition& out) {
    Reader r(bytes);
    WindowDefinition def;
    if (!read_whole(bytes, r, def)) return r.problem();
    out = std::move(def);
    return std::nullopt;
}

}  // namespace infusotto
