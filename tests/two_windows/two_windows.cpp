/*
 * Describes a two-window program as constant data: layouts, handler tables and one row for each
 * window kind. stored() turns a layout into bytes once and reads them back on every load, so the
 * runtime receives a parsed definition and not the layout itself. The handlers name windows by
 * kind and act through Forms, so Other's timer can hide Main without holding a pointer to it.
 */
#include "tests/two_windows/two_windows.h"

#include <string>
#include <vector>

#include "app/layout.h"
#include "app/stored_form.h"
#include "design/layouts.h"
#include "design/stored_form_writer.h"

namespace two_windows {

namespace {

using namespace infusotto;
using enum ControlKind;

namespace main_window {
constexpr ControlLayout kControls[] = {
    {.name = "Label1", .kind = Label, .caption = "Due finestre", .box = {120, 120, 2400, 300}, .tab_index = 1},
    // No edge a multiple of 15 twips: 8.7 to 89.3 px across, 40.7 to 71 px down.
    {.name = "Command1", .kind = CommandButton, .caption = "&Apri", .box = {130, 610, 1210, 455}, .tab_index = 0},
};
// At 15 twips a pixel the client area is 200 by 100 px, placed at 100, 100.
constexpr WindowLayout kLayout = {.name = "Main", .caption = "Principale", .back_color = 0x00336699u,
                                  .client = {1500, 1500, 3000, 1500},
                                  .controls = kControls};
Status Command1_Click(Forms& forms, Window&) { return show_kind(forms, Other); }
constexpr HandlerBinding kHandlers[] = {{"Command1", Event::Click, &Command1_Click}};
// The table names controls by string, so the match is checked while compiling.
static_assert(bindings_fit(kControls, kHandlers));
}  // namespace main_window

namespace other_window {
constexpr ControlLayout kControls[] = {
    {.name = "Command1", .kind = CommandButton, .caption = "&Chiudi", .box = {120, 120, 1200, 450}, .tab_index = 0},
    {.name = "Timer1", .kind = Timer, .enabled = false},
};
constexpr WindowLayout kLayout = {.name = "Other", .caption = "Altra", .back_color = {},
                                  .client = {4800, 1500, 1500, 900},
                                  .controls = kControls};
// Timer1 starts disabled in the layout. The interval goes in before the timer is enabled, so the
// first tick already waits kOtherTimerMs; a step that fails is reported and ends the load.
Status Form_Load(Forms& forms, Window& self) {
    if (Status s = forms.set_interval(self, "Timer1", kOtherTimerMs); !ok(s)) return forms.report(Operation::SetInterval, s);
    if (Status s = forms.set_enabled(self, "Timer1", true); !ok(s)) return forms.report(Operation::SetEnabled, s);
    return Status::Ok;
}
Status Timer1_Timer(Forms& forms, Window& self) {
    // Disabling the timer first makes it fire once; otherwise it would hide Main again at every
    // interval.
    if (Status s = forms.set_enabled(self, "Timer1", false); !ok(s)) return forms.report(Operation::SetEnabled, s);
    return hide_kind(forms, Main);
}
Status Command1_Click(Forms& forms, Window&) { return forms.end(); }
constexpr HandlerBinding kHandlers[] = {
    {"Command1", Event::Click, &Command1_Click},
    {"Form", Event::Load, &Form_Load},
    {"Timer1", Event::Timer, &Timer1_Timer},
};
static_assert(bindings_fit(kControls, kHandlers));
}  // namespace other_window

// Each load reads the stored byte form, as a shipped program's would; the bytes are written
// from the layout once, on first use.
template <const WindowLayout& layout, FormKind kind>
Status stored(WindowDefinition& out, std::string& problem) {
    // Each layout and kind pair is its own instantiation with its own bytes. A failed write clears
    // them, so the read below does not see half a form.
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> written;
        if (auto trouble = write_definition(make_definition(layout), {.kind = kind}, written)) written.clear();
        return written;
    }();
    if (auto trouble = read_definition(bytes, out)) {
        problem = std::move(trouble->message);
        return Status::InvalidFormat;
    }
    return Status::Ok;
}

// The rows follow the FormKind values, Main 0 and Other 1.
constexpr KindDescription kKinds[] = {
    {Main, "Main", &stored<main_window::kLayout, Main>, main_window::kHandlers},
    {Other, "Other", &stored<other_window::kLayout, Other>, other_window::kHandlers},
};

}  // namespace

const ProgramDescription& program() {
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static const ProgramDescription description{
        .identity = {.title = "Due finestre", .locale = "it-IT", .folder_prefix = "due-finestre", .window_class = "DueFinestre"},
        .kinds = kKinds,
        .startup = Main,
    };
    return description;
}

}  // namespace two_windows
