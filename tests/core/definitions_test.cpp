// The design-time definitions of the six windows, checked against what each window must
// look like: its texts to the byte, its geometry, its focus order and its timers.

#include <gtest/gtest.h>

#include <algorithm>

#include "design/layouts.h"
#include "tests/core/headless_support.h"

namespace infusotto::testing {
namespace {

// Built from the design layout, not read back from stored bytes, so a failure here points at the
// layout or at make_definition, not at the stored form.
WindowDefinition design(FormKind kind) { return make_definition(design_layout(kind)); }

// What one window must look like. An empty back_color means the definition must carry none, and
// `focus` names fewer controls than `controls`, as timers, labels and the image take no focus.
struct WindowFacts {
    FormKind kind;
    const char* caption;  // Windows-1252
    Box client_px;
    std::optional<std::uint32_t> back_color;
    std::vector<std::string> controls;  // in definition order
    std::vector<std::string> focus;     // Tab order
};

const WindowFacts kWindows[] = {
    {Form1, "Infusotto", {397, 45, 348, 413}, {},
     {"Command7", "Command6", "Command5", "Command4", "Command3", "Command2", "Text1", "Command1", "Image1"},
     {"Command1", "Text1", "Command2", "Command3", "Command4", "Command5", "Command6", "Command7"}},
    {Form2, "infusotto...", {382, 68, 352, 343}, {}, {"Command1", "Timer1"}, {"Command1"}},
    {Form3, ".........................\xE8 passato un solo minuto", {412, 60, 351, 343}, {},
     {"Command1", "Timer2", "Label1"}, {"Command1"}},
    {Form4, "Wait please...sono trascorsi due minuti!", {397, 60, 350, 339}, 0xE0E0E0u,
     {"Command1", "Timer3", "Label1"}, {"Command1"}},
    {Form5, "Il tuo tea \xE8 quasi pronto...trascorsi tre minuti.", {397, 68, 351, 343}, {},
     {"Timer4", "Command1", "Label1"}, {"Command1"}},
    {Form6, "Il tuo tea \xE8 PRONTO!!!", {397, 60, 351, 345}, {}, {"Text1", "Command1"},
     {"Command1", "Text1"}},
};

class Windows : public ::testing::TestWithParam<WindowFacts> {};

// Runs once for each row of kWindows.
TEST_P(Windows, CaptionGeometryControlsAndFocus) {
    const auto& facts = GetParam();
    const WindowDefinition def = design(facts.kind);
    EXPECT_EQ(def.name, name_of(facts.kind));
    EXPECT_EQ(def.caption, facts.caption);
    EXPECT_EQ(def.back_color, facts.back_color);
    const Box& c = def.client;
    EXPECT_EQ(to_pixels(c), facts.client_px);
    // to_pixels rounds down, so an edge a few twips off could still give the expected pixels;
    // requiring whole pixels makes the comparison above exact.
    for (auto v : {c.left, c.top, c.width, c.height}) EXPECT_EQ(v % kTwipsPerPixel, 0);

    std::vector<std::string> names;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        names.push_back(def.controls[i].name);
        // Ids are the position plus one, so in Form1 Command7 has id 1 and Image1 id 9; moving a
        // control in the layout changes the ids of those it passes.
        EXPECT_EQ(def.controls[i].id, i + 1);
    }
    EXPECT_EQ(names, facts.controls);
    std::vector<std::string> focus;
    // focus_order gives indices into def.controls, not names: for Form1 they run 7, 6, 5 and so on
    // down to 0, leaving out 8, the image.
    for (std::size_t i : focus_order(def)) focus.push_back(def.controls[i].name);
    EXPECT_EQ(focus, facts.focus);
}

// The window's name becomes the test's name. GoogleTest needs these to be unique, so a kind can
// have only one row in kWindows.
INSTANTIATE_TEST_SUITE_P(Definitions, Windows, ::testing::ValuesIn(kWindows),
                         [](const auto& p) { return std::string(name_of(p.param.kind)); });

// Every control's text, to the byte: blanks, full stops and "&" as they stand.
struct ControlText {
    FormKind kind;
    const char* control;
    const char* text;
};

// The test walks this table, not the definitions, so a new control's text goes unchecked until it
// has a row. In these literals a hex escape takes in every hex digit after it: \xE8 must be
// followed by a blank or another character outside 0-9 and a-f, or the literal be split.
const ControlText kTexts[] = {
    {Form1, "Command7", "&About me..."},
    {Form1, "Command6", "&Breakfast tea"},
    {Form1, "Command5", "&Fruit tea"},
    {Form1, "Command4", "&Green tea"},
    {Form1, "Command3", "&Price of Wales tea"},
    {Form1, "Command2", "&Earl Grey tea"},
    {Form1, "Text1", "Che tipo di tea vuoi bere?"},
    {Form1, "Command1", "&Black tea"},
    {Form2, "Command1", "&Nascondi questa finestra. Il tuo infusotto \xE8 gi\xE0 al lavoro."},
    {Form3, "Command1", "&Nascondi questa finestra. Il tuo infusotto \xE8 gi\xE0 al lavoro."},
    {Form3, "Label1", "Tempo trascorso:    1 Minuto"},
    {Form4, "Command1", "&Nascondi questa finestra. Il tuo infusotto \xE8 gi\xE0 al lavoro."},
    {Form4, "Label1", "Tempo trascorso:    2 Minuti"},
    {Form5, "Command1", "&Nascondi questa finestra. Il tuo infusotto ha quasi finito."},
    {Form5, "Label1", "Tempo trascorso:      3 Minuti"},
    {Form6, "Text1", "Il tuo tea \xE8 PRONTO!!"},
    {Form6, "Command1", "&Fine"},
};

TEST(Definitions, ControlTextsToTheByte) {
    for (const auto& t : kTexts) {
        const WindowDefinition def = design(t.kind);
        const ControlDefinition* c = def.find(t.control);
        // An ASSERT, as the pointer is dereferenced next; it ends the test, so the rows after a
        // missing control are not tried.
        ASSERT_NE(c, nullptr) << name_of(t.kind) << "." << t.control;
        EXPECT_EQ(c->kind == ControlKind::TextBox ? c->text : c->caption, t.text) << name_of(t.kind) << "." << t.control;
    }
}

// Worked by hand, not by the formula under test: 1440 / dpi twips a pixel, rounded down; a
// box's edges are converted, not its size, so boxes that meet in twips meet in pixels.
TEST(Definitions, ToPixelsOnValuesThatAreNoMultipleOf15) {
    // A pixel is 15 twips at 96 dpi, 12 at 120, 10 at 144 and 7.5 at 192. The last shows that the
    // divisor must not be cut to a whole number: 7 twips are still pixel 0, where dividing by 7
    // would give 1.
    const struct {
        std::int32_t twips;
        int dpi;
        std::int32_t pixels;
    } values[] = {{0, 96, 0},    {14, 96, 0},    {15, 96, 1},   {29, 96, 1},  {1339, 96, 89},
                  {125, 120, 10}, {131, 120, 10}, {125, 144, 12}, {7, 192, 0}, {8, 192, 1}};
    for (const auto& v : values) EXPECT_EQ(to_pixels(v.twips, v.dpi), v.pixels) << v.twips << " at " << v.dpi;

    // First row: the left edge 130 falls in column 8 and the right edge 130 + 1210 = 1340 in
    // column 89, so the width is 81; converting 1210 alone would give 80.
    const struct {
        Box twips;
        int dpi;
        Box pixels;
    } boxes[] = {
        {{130, 610, 1210, 455}, 96, {8, 40, 81, 31}},  // a width of 80.7 px lies over 81 columns here
        {{100, 0, 1000, 29}, 96, {6, 0, 67, 1}},
        {{1100, 0, 700, 29}, 96, {73, 0, 47, 1}},     // meets the box above at column 73
        {{100, 0, 1000, 29}, 144, {10, 0, 100, 2}},
        {{125, 125, 1010, 1010}, 120, {10, 10, 84, 84}},
    };
    for (const auto& b : boxes) {
        const Box px = to_pixels(b.twips, b.dpi);
        EXPECT_EQ(std::vector<int>({px.left, px.top, px.width, px.height}),
                  std::vector<int>({b.pixels.left, b.pixels.top, b.pixels.width, b.pixels.height}))
            << b.twips.left << "," << b.twips.top << " " << b.twips.width << "x" << b.twips.height << " at " << b.dpi;
    }
    // Two boxes that meet in twips, at every density: no gap and no overlap in pixels.
    for (int dpi : {96, 120, 144, 192}) {
        // The second box starts where this one ends, at 100 + 1003 = 1103 across and 37 + 211 =
        // 248 down. At 96 dpi both edges fall on column 73; 1003 converted as a size would give 66
        // and end at 72, a column short.
        const Box a = to_pixels(Box{100, 37, 1003, 211}, dpi);
        const Box b = to_pixels(Box{1103, 248, 517, 97}, dpi);
        EXPECT_EQ(a.left + a.width, b.left) << dpi;
        EXPECT_EQ(a.top + a.height, b.top) << dpi;
    }
}

// A window partly off its screen moves just enough; one larger than the screen keeps its
// title bar and left border on it.
TEST(Definitions, ShiftInsideMovesAWindowJustEnoughOntoTheScreen) {
    // `low` and `high` are the window's two ends along one axis. When it is longer than the area
    // the low end wins: 300 to 1600 moves by -300 to start at 0, not by the -600 that would bring
    // its far end in.
    const struct {
        const char* what;
        std::int32_t low, high, shift;  // on an area from 0 to 1000
    } cases[] = {
        {"inside", 100, 900, 0},
        {"touching both edges", 0, 1000, 0},
        {"past the far edge", 700, 1200, -200},
        {"before the near edge", -50, 400, 50},
        {"longer than the area, past the far edge", 300, 1600, -300},
        {"longer than the area, before the near edge", -300, 1100, 300},
    };
    for (const auto& c : cases) EXPECT_EQ(shift_inside(c.low, c.high, 0, 1000), c.shift) << c.what;
    EXPECT_EQ(shift_inside(1500, 1900, 1280, 2560), 0) << "on a second screen";
    // The area need not start at 0: a window starting at 1000 moves to the screen's own edge at
    // 1280, hence 280.
    EXPECT_EQ(shift_inside(1000, 1400, 1280, 2560), 280);
}

// Boxes in twips, as designed; only Form1's About button and cup photo reach past the
// client area, by 5 and 4 px and by 1 px.
TEST(Definitions, ControlsLieInsideTheClientAreaWithoutOverlap) {
    struct Overhang {
        FormKind kind;
        const char* control;
        int right_px, bottom_px;
    };
    // Exact amounts, not limits: a control listed here that reaches less far fails as well, and
    // one not listed must have 0 for both.
    const Overhang allowed[] = {{Form1, "Command7", 5, 4}, {Form1, "Image1", 0, 1}};
    // Walking the kinds by number needs them numbered from 0 without gaps.
    for (std::size_t k = 0; k < kFormKindCount; ++k) {
        const WindowDefinition def = design(static_cast<FormKind>(k));
        std::vector<Box> boxes;
        for (const auto& c : def.controls) {
            // Timers are left out of both checks, so their boxes may lie anywhere.
            if (c.kind == ControlKind::Timer) continue;
            // A control that ends inside the client area gives a negative distance, which becomes
            // 0; an overhang of less than a pixel also rounds down to 0.
            int right = to_pixels(std::max(0, c.box.left + c.box.width - def.client.width));
            int bottom = to_pixels(std::max(0, c.box.top + c.box.height - def.client.height));
            auto it = std::find_if(std::begin(allowed), std::end(allowed), [&](const Overhang& o) {
                return o.kind == static_cast<FormKind>(k) && c.name == o.control;
            });
            EXPECT_EQ(right, it == std::end(allowed) ? 0 : it->right_px) << def.name << "." << c.name;
            EXPECT_EQ(bottom, it == std::end(allowed) ? 0 : it->bottom_px) << def.name << "." << c.name;
            for (const Box& b : boxes) {
                // Two boxes are apart when one lies wholly to one side of the other; with >= boxes
                // that only share an edge pass.
                bool apart = c.box.left >= b.left + b.width || b.left >= c.box.left + c.box.width ||
                             c.box.top >= b.top + b.height || b.top >= c.box.top + c.box.height;
                EXPECT_TRUE(apart) << def.name << "." << c.name << " overlaps another control";
            }
            // Added only after the comparison, so a box never meets itself and each pair is
            // compared once.
            boxes.push_back(c.box);
        }
    }
}

// Four stages of 59 s make 236 s, the 3 minutes and 56 seconds named in the --help text; a new
// interval means changing that text too.
TEST(Definitions, StageTimersAreOnWith59Seconds) {
    const std::pair<FormKind, const char*> timers[] = {
        {Form2, "Timer1"}, {Form3, "Timer2"}, {Form4, "Timer3"}, {Form5, "Timer4"}};
    for (const auto& [kind, name] : timers) {
        const WindowDefinition def = design(kind);
        const ControlDefinition* t = def.find(name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, ControlKind::Timer);
        EXPECT_TRUE(t->enabled);
        EXPECT_EQ(t->interval, 59'000u);
    }
    for (FormKind kind : {Form1, Form6}) {
        // `controls` is a data member of the temporary definition, so the loop keeps the whole
        // temporary alive until it ends.
        for (const auto& c : design(kind).controls) EXPECT_NE(c.kind, ControlKind::Timer) << c.name;
    }
}

TEST(Definitions, EveryCommandButtonHasOneAccessKeyAndNothingElseHasAny) {
    for (std::size_t k = 0; k < kFormKindCount; ++k) {
        const WindowDefinition def = design(static_cast<FormKind>(k));
        EXPECT_EQ(def.caption.find('&'), std::string::npos);
        for (const auto& c : def.controls) {
            const std::string& text = c.kind == ControlKind::TextBox ? c.text : c.caption;
            const auto amps = std::count(text.begin(), text.end(), '&');
            // Counts the characters themselves, so a doubled "&&" in a button's caption would
            // count as two and fail.
            EXPECT_EQ(amps, c.kind == ControlKind::CommandButton ? 1 : 0) << def.name << "." << c.name;
        }
    }
}

}  // namespace
}  // namespace infusotto::testing
