// The stored byte form of the window definitions: what the writer lays down, byte for
// byte; that the six read back as designed, also from the bytes built into the program;
// and that the reader names the offset and the fault of every malformed input.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/stored_form.h"
#include "design/layouts.h"
#include "design/stored_form_writer.h"
#include "program/infusotto.h"
#include "program/stored_definitions.h"
#include "windows/picture_ids.h"

namespace infusotto::testing {
namespace {

// --- Bytes laid out by hand -------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// Lets a layout be written as a sum of its parts. The left side is a copy that grows, so shared
// constants such as kLt stay as they are. Bytes is a std::vector, so this operator is found by its
// scope and not by its argument types.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Low byte first, like the other numbers laid out here: 1215 is 04BF and gives BF 04.
Bytes u16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
// The length leaves out the closing zero: "Ok" gives 02 00 4F 6B 00, three bytes more than the
// text itself.
Bytes text(std::string_view s) {
    return u16(static_cast<std::uint16_t>(s.size())) + Bytes(s.begin(), s.end()) + Bytes{0};
}
Bytes box16(std::uint16_t l, std::uint16_t t, std::uint16_t w, std::uint16_t h) {
    return u16(l) + u16(t) + u16(w) + u16(h);
}
Bytes box32(const Box& b) {
    return u32(static_cast<std::uint32_t>(b.left)) + u32(static_cast<std::uint32_t>(b.top)) +
           u32(static_cast<std::uint32_t>(b.width)) + u32(static_cast<std::uint32_t>(b.height));
}
// The outer length counts what follows it: the four signature bytes, the image length and the
// image, hence + 8. For the 8 bytes of kJpeg it says 16, and the whole takes 20.
Bytes picture_block(std::span<const std::uint8_t> image) {
    return u32(static_cast<std::uint32_t>(image.size() + 8)) + Bytes{'l', 't', 0, 0} +
           u32(static_cast<std::uint32_t>(image.size())) + Bytes(image.begin(), image.end());
}
// A block: its length through the closing FF, id, name, kind, properties, FF.
Bytes block(std::uint8_t id, std::string_view name, std::uint8_t kind, const Bytes& properties) {
    const Bytes body = Bytes{id} + text(name) + Bytes{kind} + properties + Bytes{0xFF};
    // The + 4 makes the length count its own field. Window "F" with caption "W": id 1, name 4,
    // kind 1, caption entry 5 and FF 1 make 12, so the length says 16.
    return u32(static_cast<std::uint32_t>(body.size() + 4)) + body;
}
// Window block, link 01, the control blocks each followed by 03 or 02, end byte 04.
Bytes body(const Bytes& window_block, const std::vector<Bytes>& control_blocks) {
    Bytes out = window_block + Bytes{0x01};
    // The link byte tells whether another control follows: 03 if so, 02 after the last.
    for (std::size_t i = 0; i < control_blocks.size(); ++i)
        out = out + control_blocks[i] + Bytes{static_cast<std::uint8_t>(i + 1 == control_blocks.size() ? 0x02 : 0x03)};
    return out + Bytes{0x04};
}
// A whole definition with arbitrary identifiers, which the reader skips.
Bytes definition(std::uint8_t count, const Bytes& rest) {
    // 5 bytes, three identifiers of 16, 36 zeros and the length itself put rest at offset 93. The
    // length counts from its own offset 89 to the end: 43 for the 132 bytes of small().
    return Bytes{0xFF, 0xCC, 0x31, 0x00, count} + Bytes(48, 0xAB) + Bytes(36, 0) +
           u32(static_cast<std::uint32_t>(rest.size() + 4)) + rest;
}

// at() throws past the end, so a too short output fails the test instead of reading stray memory.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
           std::uint32_t{b.at(at + 3)} << 24;
}
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Expected at offset 37 in each of the six, after two identifiers that are the definition's own.
const Bytes kWindowClass = {0x3A, 0x4F, 0xAD, 0x33, 0x99, 0x66, 0xCF, 0x11,
                            0xB7, 0x0C, 0x00, 0xAA, 0x00, 0x60, 0xD3, 0x93};
// Where the window block starts: 5 + 48 + 36 + 4, as definition() lays it out.
constexpr std::size_t kHeaderSize = 93;

// A stand-in for a photo: what the stored form asks of one, a start and an end marker.
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};

// The code that follows the name in a control block. It is written out here, so that a code
// altered in the writer shows up as a mismatch. With no default in the switch, compilers can point
// out a ControlKind that was added without a code.
std::uint8_t kind_code(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return 0x04;
    case ControlKind::TextBox: return 0x02;
    case ControlKind::Label: return 0x01;
    case ControlKind::Image: return 0x18;
    case ControlKind::Timer: return 0x0B;
    }
    return 0;
}

// ASSERT_ macros need a void function, so a refusal is only recorded here and the caller goes on
// with whatever out holds. *problem is evaluated only when the check fails, that is when there is
// a message.
Bytes written(FormKind kind) {
    Bytes out;
    auto problem = write_definition(kind, out);
    EXPECT_FALSE(problem) << *problem;
    return out;
}

WindowDefinition design(FormKind kind) { return make_definition(design_layout(kind)); }

// --- The six definitions ----------------------------------------------------------------

struct StoredFacts {
    FormKind kind;
    // Whether the window block carries an entry with code 23; of the six only Form3 goes without.
    bool has_setting_23;
};

const StoredFacts kSix[] = {
    {Form1, true}, {Form2, true}, {Form3, false},
    {Form4, true}, {Form5, true}, {Form6, true},
};

// GoogleTest finds this by the argument's namespace and shows the form's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const StoredFacts& facts, std::ostream* os) { *os << name_of(facts.kind); }

class SixDefinitions : public ::testing::TestWithParam<StoredFacts> {};

TEST_P(SixDefinitions, HeaderBlocksLinksAndEndByte) {
    const auto [kind, has_setting_23] = GetParam();
    const WindowDefinition def = design(kind);
    const Bytes bytes = written(kind);
    ASSERT_GT(bytes.size(), kHeaderSize);

    EXPECT_EQ(slice(bytes, 0, 4), (Bytes{0xFF, 0xCC, 0x31, 0x00}));
    EXPECT_EQ(std::size_t{bytes[4]}, def.controls.size());
    EXPECT_EQ(slice(bytes, 37, 16), kWindowClass);
    EXPECT_EQ(slice(bytes, 53, 36), Bytes(36, 0));
    EXPECT_EQ(u32_at(bytes, 89), bytes.size() - 89);

    // The window block, entry by entry: caption, colour, 01 00 42 00, picture, FF FF FF FF
    // but in Form3, the name again, the client rectangle.
    Bytes properties = Bytes{0x01} + text(def.caption);
    // Optional entries appear only when given, and the codes rise: 01, 03, 19, 21, 23, 24, 35. In
    // a control block the reader refuses a code that is not above the one before it, as the
    // malformed cases show.
    if (def.back_color) properties = properties + Bytes{0x03} + u32(*def.back_color);
    properties = properties + Bytes{0x19, 0x01, 0x00, 0x42, 0x00};
    if (!def.picture.empty()) properties = properties + Bytes{0x21} + picture_block(def.picture);
    if (has_setting_23) properties = properties + Bytes{0x23, 0xFF, 0xFF, 0xFF, 0xFF};
    properties = properties + Bytes{0x24} + text(def.name) + Bytes{0x35} + box32(def.client);
    const Bytes window = block(0, def.name, 0x0D, properties);
    // A mismatch stops the test here, because the walk over the controls starts from this block's
    // size.
    ASSERT_EQ(slice(bytes, kHeaderSize, window.size()), window);
    std::size_t at = kHeaderSize + window.size();
    EXPECT_EQ(bytes.at(at++), 0x01);

    // Each control block by its length: id, name and kind at its head, FF at its end, then
    // 03, or 02 after the last.
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        SCOPED_TRACE(c.name);
        const std::uint32_t length = u32_at(bytes, at);
        const Bytes head = Bytes{static_cast<std::uint8_t>(i + 1)} + text(c.name) + Bytes{kind_code(c.kind)};
        EXPECT_EQ(slice(bytes, at + 4, head.size()), head);
        // The length includes its own four bytes, so the block's last byte is at + length - 1.
        EXPECT_EQ(bytes.at(at + length - 1), 0xFF);
        at += length;
        EXPECT_EQ(bytes.at(at++), i + 1 == def.controls.size() ? 0x02 : 0x03);
    }
    EXPECT_EQ(bytes.at(at++), 0x04);
    EXPECT_EQ(at, bytes.size());
}

TEST_P(SixDefinitions, ReadBackAsDesignedAlsoFromTheBytesInTheProgram) {
    const FormKind kind = GetParam().kind;
    const Bytes bytes = written(kind);
    WindowDefinition back;
    auto problem = read_definition(bytes, back);
    ASSERT_FALSE(problem) << problem->message;
    EXPECT_EQ(back, design(kind));

    // The build put the writer's current output into the program, and each load reads it.
    const auto built_in = stored_definition(kind);
    EXPECT_EQ(Bytes(built_in.begin(), built_in.end()), bytes);
    const KindDescription& entry = infusotto_program().kinds[index_of(kind)];
    WindowDefinition loaded;
    std::string trouble;
    // Goes through the program's own table entry for the kind; on success the error text has to
    // stay empty.
    EXPECT_EQ(entry.definition(loaded, trouble), Status::Ok);
    EXPECT_EQ(loaded, design(kind));
    EXPECT_EQ(trouble, "");
}

// Names each case by its form. GoogleTest wants these suffixes unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Stored, SixDefinitions, ::testing::ValuesIn(kSix),
                         [](const auto& p) { return std::string(name_of(p.param.kind)); });

TEST(StoredDefinitions, IdentifiersDifferBetweenKindsAndFields) {
    // Starting with kWindowClass keeps it from serving as a form's own identifier too.
    // insert().second is false for a value already seen, so the six kinds must bring twelve
    // further distinct ones.
    std::set<Bytes> seen = {kWindowClass};
    for (const auto& facts : kSix) {
        const Bytes bytes = written(facts.kind);
        EXPECT_TRUE(seen.insert(slice(bytes, 5, 16)).second) << name_of(facts.kind) << " kind identifier";
        EXPECT_TRUE(seen.insert(slice(bytes, 21, 16)).second) << name_of(facts.kind) << " interface identifier";
    }
}

// The photos hold the whole JPEG files: block length = image length + 8. Form1's window
// block carries the background photo after its caption and 0x19; its Image1 the cup photo.
TEST(StoredDefinitions, PictureBlocksHoldTheWholePhotos) {
    const auto background = picture_bytes(PictureAsset::BackgroundPhoto);
    const auto cup = picture_bytes(PictureAsset::CupPhoto);
    // Without photos there is nothing to compare, so the test reports itself as skipped rather
    // than passed.
    if (background.empty() || cup.empty()) GTEST_SKIP() << "the photos are not built in yet";
    const WindowDefinition def = design(Form1);
    const Bytes bytes = written(Form1);

    // at is the offset just after the property code: outer length at + 0, signature at + 4, image
    // length at + 8, image from at + 12.
    auto expect_picture_at = [&](std::size_t at, std::span<const std::uint8_t> photo) {
        EXPECT_EQ(u32_at(bytes, at), photo.size() + 8);
        EXPECT_EQ(slice(bytes, at + 4, 4), (Bytes{'l', 't', 0, 0}));
        EXPECT_EQ(u32_at(bytes, at + 8), photo.size());
        EXPECT_EQ(slice(bytes, at + 12, photo.size()), Bytes(photo.begin(), photo.end()));
    };
    // Its length, id, name, kind, then the caption entry and the 0x19 entry before 0x21.
    const std::size_t window_picture =
        kHeaderSize + 4 + 1 + text(def.name).size() + 1 + 1 + text(def.caption).size() + 5 + 1;
    // Checks the sum above before it is used. It counts no colour entry, so giving Form1 a back
    // colour, 5 bytes between caption and 0x19, would stop the test here.
    ASSERT_EQ(bytes.at(window_picture - 1), 0x21);
    expect_picture_at(window_picture, background);

    // Image1 is the last control: past the window block and the eight before it, each
    // followed by its link byte.
    ASSERT_EQ(def.controls.back().name, "Image1");
    std::size_t image1 = kHeaderSize;
    // Starts at the window block, which is also followed by one link byte, so as many steps as
    // there are controls pass the window and all controls but the last.
    for (std::size_t skipped = 0; skipped < def.controls.size(); ++skipped) image1 += u32_at(bytes, image1) + 1;
    // Length 4, id 1, name, kind 1 and the property code 1; an Image puts its picture first, under
    // 02.
    const std::size_t image1_picture = image1 + 4 + 1 + text("Image1").size() + 1 + 1;
    ASSERT_EQ(bytes.at(image1_picture - 1), 0x02);
    expect_picture_at(image1_picture, cup);
}

// --- One control, byte for byte ------------------------------------------------------------

ControlDefinition control(ControlKind kind, std::string_view name) {
    ControlDefinition c;
    // The first control's id; both writer and reader insist on 1 here.
    c.id = 1;
    c.name = std::string(name);
    c.kind = kind;
    return c;
}

WindowDefinition one_control_window(ControlDefinition c) {
    WindowDefinition def;
    def.name = "F";
    def.caption = "W";
    // Four different values, so that swapped fields cannot pass unnoticed.
    def.client = {1, 2, 3, 4};
    def.controls.push_back(std::move(c));
    return def;
}

// The entries one_control_window() should yield with default extras. The table below copies this
// at start-up, and objects of one source file are initialised in their order of definition, so it
// has to stay above that table.
const Bytes kPlainWindowProperties = Bytes{0x01} + text("W") + Bytes{0x19, 0x01, 0x00, 0x42, 0x00} +
                                     Bytes{0x23, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes{0x24} + text("F") + Bytes{0x35} +
                                     box32({1, 2, 3, 4});

struct OneControlCase {
    const char* what;
    std::function<WindowDefinition()> def;
    StoredExtras extras;
    Bytes window_properties;
    // What is expected between the kind byte and the closing FF; block() adds the frame.
    Bytes control_properties;
};

// The timer cases set no box, yet the form gives a timer a place, taken from two constants. The
// definition read back still has to equal the one without a box.
const Bytes kTimerPlace = Bytes{0x07} + u32(kTimerDesignLeft) + Bytes{0x08} + u32(kTimerDesignTop);

const OneControlCase kOneControl[] = {
    {"button, TabIndex 0 still written",
     [] {
         auto c = control(ControlKind::CommandButton, "Command1");
         c.caption = "&Ok";
         c.box = {120, 240, 1215, 495};
         // 0 is a given value, unlike a TabIndex never set, and takes an entry 11 00 00; the next
         // case sets nothing and gets no properties at all.
         c.tab_index = 0;
         return one_control_window(c);
     },
     {}, kPlainWindowProperties,
     Bytes{0x01} + text("&Ok") + Bytes{0x04} + box16(120, 240, 1215, 495) + Bytes{0x11} + u16(0)},
    {"button with nothing given", [] { return one_control_window(control(ControlKind::CommandButton, "Command1")); }, {},
     kPlainWindowProperties, {}},
    {"text field, its setting 24 = 2",
     [] {
         auto c = control(ControlKind::TextBox, "Text1");
         // E8 is a single byte here, so the text counts 19 and its length goes out as 13 00. The
         // space after it also ends the hex escape.
         c.text = "Il tuo tea \xE8 pronto";
         c.box = {960, 240, 3495, 285};
         c.tab_index = 1;
         return one_control_window(c);
     },
     {}, kPlainWindowProperties,
     Bytes{0x04} + box16(960, 240, 3495, 285) + Bytes{0x0B} + text("Il tuo tea \xE8 pronto") + Bytes{0x12} + u16(1) +
         Bytes{0x24, 0x02}},
    {"label, its setting 14 = 2",
     [] {
         // Codes belong to the kind: the box is 04 on a button and 05 on a label, TabIndex 11
         // there and 12 here.
         auto c = control(ControlKind::Label, "Label1");
         c.caption = "Tempo trascorso";
         c.box = {120, 4320, 1335, 615};
         c.tab_index = 2;
         return one_control_window(c);
     },
     {}, kPlainWindowProperties,
     Bytes{0x01} + text("Tempo trascorso") + Bytes{0x05} + box16(120, 4320, 1335, 615) + Bytes{0x12} + u16(2) +
         Bytes{0x14, 0x02}},
    {"timer on, with an interval: no 02",
     [] {
         auto c = control(ControlKind::Timer, "Timer1");
         // 59000 is E678 and goes out as 78 E6 00 00: an interval takes four bytes even when two
         // would do. The entry 02 is written only for a timer that is off.
         c.interval = 59'000;
         return one_control_window(c);
     },
     {}, kPlainWindowProperties, Bytes{0x03} + u32(59'000) + kTimerPlace},
    {"timer with an interval beyond 16 bits, and beyond 24",
     [] {
         auto c = control(ControlKind::Timer, "Timer1");
         c.interval = 0x0123'4567;  // about 5 h 18 min
         return one_control_window(c);
     },
     {}, kPlainWindowProperties, Bytes{0x03, 0x67, 0x45, 0x23, 0x01} + kTimerPlace},
    {"timer off, without an interval: 02 = 0, no 03",
     [] {
         auto c = control(ControlKind::Timer, "Timer1");
         c.enabled = false;
         return one_control_window(c);
     },
     {}, kPlainWindowProperties, Bytes{0x02, 0x00} + kTimerPlace},
    {"image with its picture block",
     [] {
         auto c = control(ControlKind::Image, "Image1");
         // Picture under 02, box under 03. The picture entry is 21 bytes: the code, two lengths,
         // the signature and the 8 of kJpeg.
         c.picture = kJpeg;
         c.box = {0, 4560, 1650, 1650};
         return one_control_window(c);
     },
     {}, kPlainWindowProperties, Bytes{0x02} + picture_block(kJpeg) + Bytes{0x03} + box16(0, 4560, 1650, 1650)},
    {"window without setting 23", [] { return one_control_window(control(ControlKind::CommandButton, "C")); },
     {.kind = Form3, .has_setting_23 = false},
     Bytes{0x01} + text("W") + Bytes{0x19, 0x01, 0x00, 0x42, 0x00} + Bytes{0x24} + text("F") + Bytes{0x35} +
         box32({1, 2, 3, 4}),
     {}},
    {"window with a colour and a picture",
     [] {
         auto def = one_control_window(control(ControlKind::CommandButton, "C"));
         def.back_color = 0xE0E0E0;
         def.picture = kJpeg;
         return def;
     },
     {}, Bytes{0x01} + text("W") + Bytes{0x03} + u32(0xE0E0E0) + Bytes{0x19, 0x01, 0x00, 0x42, 0x00} + Bytes{0x21} +
             picture_block(kJpeg) + Bytes{0x23, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes{0x24} + text("F") + Bytes{0x35} +
             box32({1, 2, 3, 4}),
     {}},
    {"window with nothing given but its name",
     [] {
         // No caption and no client rectangle leave out 01 and 35, while 19, 23 and 24 stay.
         WindowDefinition def;
         def.name = "F";
         def.controls.push_back(control(ControlKind::CommandButton, "C"));
         return def;
     },
     {}, Bytes{0x19, 0x01, 0x00, 0x42, 0x00} + Bytes{0x23, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes{0x24} + text("F"), {}},
};

// Each case goes both ways: the writer's output is compared with bytes laid out by hand, then the
// reader has to return the definition it came from.
TEST(StoredDefinitions, OneControlDefinitionsByteForByte) {
    for (const auto& c : kOneControl) {
        SCOPED_TRACE(c.what);
        const WindowDefinition def = c.def();
        Bytes bytes;
        auto problem = write_definition(def, c.extras, bytes);
        ASSERT_FALSE(problem) << *problem;
        ASSERT_GT(bytes.size(), kHeaderSize);
        EXPECT_EQ(bytes[4], 1);
        EXPECT_EQ(u32_at(bytes, 89), bytes.size() - 89);
        const ControlDefinition& only = def.controls[0];
        // The definition header is left out of the comparison, since its identifiers are not among
        // the expected bytes; the count and length in it are checked above.
        const Bytes expected = body(block(0, "F", 0x0D, c.window_properties),
                                    {block(1, only.name, kind_code(only.kind), c.control_properties)});
        EXPECT_EQ(slice(bytes, kHeaderSize, bytes.size() - kHeaderSize), expected);

        WindowDefinition back;
        auto read_problem = read_definition(bytes, back);
        ASSERT_FALSE(read_problem) << read_problem->message;
        // Equality of the whole definition also covers what the writer left out: an omitted entry
        // has to come back as the default.
        EXPECT_EQ(back, def);
    }
}

// What the byte form has no place for is refused at build time, not lost.
TEST(StoredDefinitions, WriterRefusesWhatTheFormCannotHold) {
    const struct {
        const char* what;
        std::function<void(WindowDefinition&)> change;
        const char* says;
    } cases[] = {
        {"no controls", [](WindowDefinition& d) { d.controls.clear(); }, "senza controlli"},
        {"Id out of sequence", [](WindowDefinition& d) { d.controls[0].id = 2; }, "Id 2 invece di 1"},
        {"box beyond 16 bits", [](WindowDefinition& d) { d.controls[0].box.left = 70'000; }, "Left 70000 non sta in 16 bit"},
        {"negative box", [](WindowDefinition& d) { d.controls[0].box.height = -1; }, "Height -1 non sta in 16 bit"},
        {"caption on a timer",
         [](WindowDefinition& d) {
             // A button does take a caption, so the kind has to change as well.
             d.controls[0].kind = ControlKind::Timer;
             d.controls[0].caption = "x";
         },
         "un Timer non ha posto per Caption"},
        {"interval on a button", [](WindowDefinition& d) { d.controls[0].interval = 5; }, "non ha posto per Interval"},
        {"picture that is no JPEG", [](WindowDefinition& d) { d.picture = {1, 2, 3, 4}; }, "FF D8"},
        {"text too long", [](WindowDefinition& d) { d.caption.assign(70'000, 'x'); }, "più di 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a definition the writer accepts and spoils one point, so the
        // message can be traced to that point.
        WindowDefinition def = one_control_window(control(ControlKind::CommandButton, "C"));
        c.change(def);
        // A marker: a refused definition must leave the output as it was, not cleared or half
        // written.
        Bytes bytes = {0x55};
        auto problem = write_definition(def, {}, bytes);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
        EXPECT_EQ(bytes, Bytes{0x55});
    }
}

// --- Malformed input ------------------------------------------------------------------------

// A small definition laid out by hand:
//   93 window block "F" with caption "W", 16 bytes through its FF at 108; 109 link 01;
//  110 control block "C", a CommandButton (kind at 119) with caption "Ok" (120) and
//      TabIndex 0 (126), through its FF at 129; 130 link 02; 131 end byte 04.
Bytes window_block() { return block(0, "F", 0x0D, Bytes{0x01} + text("W")); }
Bytes button_block(const Bytes& properties = Bytes{0x01} + text("Ok") + Bytes{0x11} + u16(0)) {
    return block(1, "C", 0x04, properties);
}
Bytes small() { return definition(1, body(window_block(), {button_block()})); }

// The same with an Image control "I" instead: its picture block at 121 (signature at 125,
// image length at 129, the image at 133..140), its box after.
Bytes with_image(std::uint32_t block_length, const Bytes& signature, std::uint32_t image_length, const Bytes& image) {
    // The lengths are taken as given, so they may contradict the image; 16, kLt, 8 and kJpeg are
    // the matching set. Two cases need care. 0 and FFFFFFF8 would agree if the + 8 were added in
    // 32 bits, and must still be refused at 121. FFFFFFF8 and FFFFFFF0 do agree, so the fault is
    // found only at 133, where the image would run past its block.
    const Bytes picture = u32(block_length) + signature + u32(image_length) + image;
    const Bytes image_block = block(1, "I", 0x18, Bytes{0x02} + picture + Bytes{0x03} + box16(1, 2, 3, 4));
    return definition(1, body(window_block(), {image_block}));
}
const Bytes kLt = {'l', 't', 0, 0};

// Overwrites in place: the size stays and no length is adjusted, so only the named bytes are
// wrong. at plus the number of values has to lie within b.
Bytes changed(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}
Bytes with_length_field(Bytes b) {  // the definition length made right again
    // After cutting or adding bytes the length at 89 would no longer match the input; correcting
    // it lets the reader get as far as the end byte.
    const Bytes length = u32(static_cast<std::uint32_t>(b.size() - 89));
    std::copy(length.begin(), length.end(), b.begin() + 89);
    return b;
}

// Reads bytes the writer had no part in, so a mistake made alike in writer and reader cannot hide.
TEST(StoredDefinitions, HandMadeDefinitionsRead) {
    WindowDefinition def;
    auto problem = read_definition(small(), def);
    ASSERT_FALSE(problem) << problem->message;
    WindowDefinition expected;
    expected.name = "F";
    expected.caption = "W";
    ControlDefinition button = control(ControlKind::CommandButton, "C");
    button.caption = "Ok";
    button.tab_index = 0;
    expected.controls.push_back(button);
    EXPECT_EQ(def, expected);

    // def still holds the button from the first read; a size of 1 afterwards shows that the
    // controls are replaced, not added to.
    problem = read_definition(with_image(16, kLt, 8, kJpeg), def);
    ASSERT_FALSE(problem) << problem->message;
    ASSERT_EQ(def.controls.size(), 1u);
    EXPECT_EQ(def.controls[0].picture, kJpeg);
    EXPECT_EQ(def.controls[0].box, (Box{1, 2, 3, 4}));
}

struct Malformed {
    const char* what;
    std::function<Bytes()> bytes;
    std::size_t offset;
    const char* says;
};

// The numbers follow from the layout of small(). Its window block runs from 93 to 108, so a length
// of 17 claims 109 while the FF is met at 108, and a length of 15 ends at 107 and leaves nothing
// for offset 108. The text whose length is at 121 claims FFFF bytes; they would start at 123, and
// 123 to 129 leaves 7.
const Malformed kMalformed[] = {
    {"empty input", [] { return Bytes{}; }, 0, "per la firma"},
    {"wrong signature", [] { return changed(small(), 2, {0x32}); }, 0, "firma attesa FF CC 31 00, trovata FF CC 32 00"},
    {"header cut short", [] { return slice(small(), 0, 60); }, 53, "il campo di zeri"},
    {"definition length disagrees", [] { return changed(small(), 89, {44}); }, 89, "la lunghezza della definizione dice 44"},
    {"block longer than the input", [] { return changed(small(), 93, {0xE8, 0x03}); }, 93, "dice 1000 byte"},
    // The control block at 110 may reach the input's last byte at 131: 22 bytes, not 23.
    {"block one byte past the end", [] { return changed(small(), 110, {23}); }, 110,
     "dice 23 byte, dall'offset 110 ne restano 22"},
    {"block length past its FF", [] { return changed(small(), 93, {17}); }, 93,
     "le proprietà finiscono con FF all'offset 108"},
    {"block length short of its FF", [] { return changed(small(), 93, {15}); }, 108, "ne restano 0 nel blocco"},
    {"window id not 0", [] { return changed(small(), 97, {1}); }, 97, "id atteso 0 per la finestra"},
    {"name without its zero", [] { return changed(small(), 101, {'X'}); }, 101, "manca lo zero che chiude il nome"},
    {"window kind not 0D", [] { return changed(small(), 102, {0x04}); }, 102, "tipo atteso 0D"},
    {"control id out of sequence", [] { return changed(small(), 114, {2}); }, 114, "id atteso 1 per il controllo"},
    {"unknown control kind", [] { return changed(small(), 119, {0x0D}); }, 119, "tipo di controllo sconosciuto 0D"},
    {"code of another kind", [] { return changed(small(), 120, {0x0B}); }, 120, "0B sconosciuto per CommandButton"},
    {"codes out of order",
     [] { return definition(1, body(window_block(), {button_block(Bytes{0x11} + u16(0) + Bytes{0x01} + text("Ok"))})); },
     123, "01 dopo 11"},
    {"a code twice",
     [] { return definition(1, body(window_block(), {button_block(Bytes{0x01} + text("Ok") + Bytes{0x01} + text("Ok"))})); },
     126, "01 dopo 01"},
    {"text longer than its block", [] { return changed(small(), 121, {0xFF, 0xFF}); }, 123, "ne restano 7 nel blocco"},
    {"text without its zero", [] { return changed(small(), 125, {'!'}); }, 125, "manca lo zero che chiude la proprietà 01"},
    {"link after the window", [] { return changed(small(), 109, {0x03}); }, 109, "atteso 01 dopo la finestra, trovato 03"},
    {"link after a control", [] { return changed(small(), 130, {0x05}); }, 130,
     "atteso 03 o 02 dopo un controllo, trovato 05"},
    {"fewer controls than declared", [] { return changed(small(), 4, {2}); }, 130, "dichiara 2 controlli"},
    {"none declared", [] { return changed(small(), 4, {0}); }, 130, "dichiara 0 controlli"},
    {"more controls than declared",
     [] { return definition(1, body(window_block(), {button_block(), block(2, "D", 0x04, {})})); }, 130,
     "dichiara 1 controllo, ma il byte 03 ne annuncia un altro"},
    {"wrong end byte", [] { return changed(small(), 131, {0x00}); }, 131, "byte finale atteso 04, trovato 00"},
    {"end byte missing", [] { return with_length_field(slice(small(), 0, 131)); }, 131, "per il byte finale"},
    {"bytes after the end byte", [] { return with_length_field(small() + Bytes{0, 0}); }, 132,
     "2 byte oltre il byte finale"},
    {"picture lengths disagree", [] { return with_image(17, kLt, 8, kJpeg); }, 121, "ne conta 16 (immagine + 8)"},
    {"picture lengths that wrap at 32 bits", [] { return with_image(0, kLt, 0xFFFFFFF8, kJpeg); }, 121, "immagine + 8"},
    {"picture signature", [] { return with_image(16, {'l', 'x', 0, 0}, 8, kJpeg); }, 125,
     "firma dell'immagine attesa 6C 74 00 00"},
    {"image longer than its block", [] { return with_image(0xFFFFFFF8, kLt, 0xFFFFFFF0, kJpeg); }, 133, "nel blocco"},
    {"image that is no whole JPEG", [] { return with_image(16, kLt, 8, changed(kJpeg, 7, {0xD8})); }, 133, "FF D9"},
};

TEST(StoredDefinitions, MalformedInputIsRefusedWithItsOffsetAndFault) {
    for (const auto& c : kMalformed) {
        SCOPED_TRACE(c.what);
        WindowDefinition untouched;
        // A name no case contains, so that an output cleared or filled before the fault is
        // noticed.
        untouched.name = "untouched";
        WindowDefinition out = untouched;
        auto problem = read_definition(c.bytes(), out);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->offset, c.offset) << problem->message;
        EXPECT_NE(problem->message.find(c.says), std::string::npos) << problem->message;
        // rfind with position 0 can only match at the start, so this asks for the prefix without
        // searching the whole message.
        EXPECT_EQ(problem->message.rfind("offset " + std::to_string(c.offset) + ": ", 0), 0u) << problem->message;
        EXPECT_EQ(out, untouched);
    }
}

}  // namespace
}  // namespace infusotto::testing
