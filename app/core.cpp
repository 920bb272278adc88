/*
 * Runs a program of windows, timers and event handlers from its description, on whichever backend
 * it is given. After run has checked the description and shown the startup window, the backend's
 * event loop takes over and its events come back through on_click, on_tick and on_close_box. Each
 * of them runs inside handle, which applies the end rule once the outermost event is over. A
 * Window stays in its cell of m_cells from the first take on; loading and unloading only change
 * its contents. Once m_ended is set, events are dropped and window, timer and message box calls
 * answer Status::Ended.
 */
#include "app/core.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <utility>

namespace infusotto {

namespace {

std::string_view event_name(Event event) {
    switch (event) {
    case Event::Click: return "Click";
    case Event::Timer: return "Timer";
    case Event::Load: return "Load";
    }
    // Reached only by a value that matches no case above; leaving the function without a return
    // would be undefined.
    return "?";
}

std::string problem_in(const KindDescription& entry, std::string_view what) {
    return std::string(entry.name) + ": " + std::string(what);
}

// Returns the first problem found, or nothing. The definition read here serves the checks alone:
// load reads it again for the window itself. Control names are proved unique before the bindings
// are checked, since bindings find their control by name.
std::optional<std::string> check_kind(const KindDescription& entry) {
    WindowDefinition def;
    std::string trouble;
    if (entry.definition == nullptr) return problem_in(entry, "nessuna definizione");
    if (!ok(entry.definition(def, trouble))) return problem_in(entry, "la definizione non si legge: " + trouble);
    if (def.name != entry.name)
        return problem_in(entry, "la definizione porta il nome " + def.name);
    // Holds views into the names in def, so def must not change while the set is in use.
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const auto& c = def.controls[i];
        // Ids run 1, 2, 3 in definition order, so the control at index 0 has Id 1. An Id is eight
        // bits wide, so a window with 256 controls fails here at index 255, where 256 would be
        // needed.
        if (c.id != i + 1) return problem_in(entry, "il controllo " + c.name + " ha un Id fuori sequenza");
        if (!names.insert(c.name).second) return problem_in(entry, "il nome " + c.name + " si ripete");
    }
    std::set<std::pair<std::string_view, Event>> bound;
    for (const HandlerBinding& b : entry.handlers) {
        std::string handler = std::string(b.control) + "_" + std::string(event_name(b.event));
        if (b.handler == nullptr) return problem_in(entry, handler + " senza codice");
        // dispatch stops at the first binding that matches, so a second one for the same control
        // and event would never run.
        if (!bound.insert({b.control, b.event}).second) return problem_in(entry, handler + " legato due volte");
        // The window itself is not among def.controls, so its bindings must skip the lookup below.
        // Load is the one event it accepts.
        if (b.control == kFormControl) {
            if (b.event != Event::Load) return problem_in(entry, handler + ": evento sconosciuto");
            continue;
        }
        const ControlDefinition* c = def.find(b.control);
        if (c == nullptr) return problem_in(entry, handler + ": il controllo non esiste");
        if (!event_fits(c->kind, b.event)) return problem_in(entry, handler + ": il controllo non ha questo evento");
    }
    return std::nullopt;
}

// The first description with this id wins; null when there is none.
const PictureDescription* description_of(std::span<const PictureDescription> pictures, PictureId id) {
    for (const PictureDescription& p : pictures)
        if (p.picture == id) return &p;
    return nullptr;
}

}  // namespace

bool describe_pictures(WindowDefinition& def, std::span<const PictureId> ids,
                       std::span<const PictureDescription> pictures) {
    // A missing picture counts as described. An ids list shorter than the window needs is treated
    // like an unknown id: the text stays as it was and the result is false.
    auto describe = [&](const Picture& picture, std::size_t at, std::string& shows) {
        if (picture.empty()) return true;
        const PictureDescription* d = at < ids.size() ? description_of(pictures, ids[at]) : nullptr;
        if (d != nullptr) shows = std::string(d->shows);
        return d != nullptr;
    };
    bool all = describe(def.picture, 0, def.picture_shows);
    // ids[0] belongs to the window, so control i takes ids[i + 1]. describe stands before && so
    // that it still runs for the later controls after one has failed.
    for (std::size_t i = 0; i < def.controls.size(); ++i)
        all = describe(def.controls[i].picture, i + 1, def.controls[i].picture_shows) && all;
    return all;
}

std::optional<std::string> check_program(const ProgramDescription& program) {
    if (program.kinds.empty()) return "il programma non descrive finestre";
    if (index_of(program.startup) >= program.kinds.size()) return "la finestra di avvio non esiste";
    for (std::size_t i = 0; i < program.kinds.size(); ++i) {
        // m_cells and program.kinds are both indexed directly by index_of(kind), so each kind must
        // stand at the position its own value gives.
        if (index_of(program.kinds[i].kind) != i) return "le finestre non sono in ordine";
        if (auto problem = check_kind(program.kinds[i])) return problem;
    }
    return std::nullopt;
}

std::string report_text(Operation op, Status s, std::string_view detail) {
    std::string text = "Errore di run-time " + std::to_string(static_cast<std::int32_t>(s)) + ": " +
                       std::string(describe(s)) + ".\nOperazione non riuscita: " + std::string(name_of(op)) + ".";
    if (!detail.empty()) text += "\n" + std::string(detail);
    return text;
}

// The description is kept by reference and must outlive the runtime. The cells start out empty,
// one per kind, and the sink is attached before any window can be made.
FormsRuntime::FormsRuntime(const ProgramDescription& program, Backend& backend, Options options)
    : m_program(program), m_backend(backend), m_options(options), m_cells(program.kinds.size()) {
    m_backend.attach(*this);
}

int FormsRuntime::run() {
    start();
    // A failed start, or a Form_Load that ended the program, has already asked the backend to
    // quit, so the loop must not be entered.
    if (m_ended) return m_exit_code;
    const std::optional<int> loop = m_backend.run();
    // End, the last window and the report leave their code with the core; a quit that
    // came from elsewhere (the session ending) leaves it with the loop.
    if (m_ended) return m_exit_code;
    if (loop) return *loop;
    // The loop could not run. The report ends the program through finish(1), so the code returned
    // below is 1.
    report(Operation::Start, Status::SystemError);
    return m_exit_code;
}

std::string_view FormsRuntime::name_of(FormKind kind) const {
    return index_of(kind) < m_program.kinds.size() ? m_program.kinds[index_of(kind)].name : std::string_view("?");
}

void FormsRuntime::start() {
    if (auto problem = check_program(m_program)) {
        report_text("Il programma non si avvia: " + *problem + ".");
        return;
    }
    // Startup counts as an event being handled. If Form_Load waits on a message box and a tick
    // arrives, that tick is nested and cannot apply the end rule before the startup window is on
    // screen.
    handle([this] {
        Window* startup = nullptr;
        if (Status s = take(m_program.startup, startup); !ok(s)) {
            report(Operation::Create, s);
            return;
        }
        // When Form_Load ends the program, show returns Status::Ended, which report passes over
        // without a message.
        if (Status s = show(*startup); !ok(s)) report(Operation::Show, s);
    });
}

// Null both for a kind outside the program and for one whose window has not been taken yet.
const Window* FormsRuntime::instance(FormKind kind) const {
    return index_of(kind) < m_cells.size() ? m_cells[index_of(kind)].get() : nullptr;
}

std::unique_ptr<Window>* FormsRuntime::cell_of(FormKind kind) {
    return index_of(kind) < m_cells.size() ? &m_cells[index_of(kind)] : nullptr;
}

bool FormsRuntime::loaded(FormKind kind) const {
    const Window* w = instance(kind);
    return w != nullptr && w->m_loaded;
}

bool FormsRuntime::visible(FormKind kind) const {
    const Window* w = instance(kind);
    return w != nullptr && w->m_loaded && w->m_visible;
}

// Nothing when the window is not loaded or has no timer of that name. True means switched on,
// which a timer with interval 0 can be without ever ticking.
std::optional<bool> FormsRuntime::timer_enabled(FormKind kind, std::string_view timer) const {
    const Window* w = instance(kind);
    if (w == nullptr || !w->m_loaded) return std::nullopt;
    const auto& controls = w->m_definition.controls;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].name == timer && controls[i].kind == ControlKind::Timer) return w->m_timers[i].enabled;
    return std::nullopt;
}

// Creates the Window object on first use but does not load it; show or hide does that. out is
// written only on success. An existing window is still handed out after the end, because only
// create looks at m_ended.
Status FormsRuntime::take(FormKind kind, Window*& out) {
    std::unique_ptr<Window>* cell = cell_of(kind);
    if (cell == nullptr) return Status::InvalidCall;  // a kind the program does not have
    if (!*cell) {
        if (Status s = create(kind, *cell); !ok(s)) return s;
    }
    out = cell->get();
    return Status::Ok;
}

Status FormsRuntime::create(FormKind kind, std::unique_ptr<Window>& cell) {
    if (m_ended) return Status::Ended;
    // The nothrow form turns a failed allocation into a status. Window's constructor is private,
    // so std::make_unique could not call it.
    cell.reset(new (std::nothrow) Window(kind));
    return cell ? Status::Ok : Status::OutOfMemory;
}

// Reads the definition, has the backend build the window, then records it, sets its timers going
// and runs Form_Load. Until create_window succeeds the Window is untouched, so a failure there
// leaves it unloaded.
Status FormsRuntime::load(Window& window) {
    const KindDescription& entry = m_program.kinds[index_of(window.m_kind)];
    WindowDefinition def;
    std::string trouble;
    if (Status s = entry.definition(def, trouble); !ok(s)) {
        report(Operation::Load, s, std::string(entry.name) + ": " + trouble);
        // The failure has been reported here with its detail; Ended keeps the caller from
        // reporting it again.
        return Status::Ended;
    }
    // The result is not used: a picture without a description does not stop the load.
    describe_pictures(def, entry.pictures, m_program.pictures);
    const auto order = focus_order(def);
    if (Status s = m_backend.create_window(window.m_kind, def, order); !ok(s)) return s;

    window.m_definition = std::move(def);
    window.m_timers.assign(window.m_definition.controls.size(), {});
    // Set before the timers are armed, so that if arming fails, finish still finds the window
    // loaded and has the backend destroy it.
    window.m_loaded = true;
    window.m_visible = false;
    for (std::size_t i = 0; i < window.m_definition.controls.size(); ++i) {
        const auto& c = window.m_definition.controls[i];
        if (c.kind != ControlKind::Timer) continue;
        // A timer that is off or has interval 0 reaches the backend as a disarm, although it was
        // never armed.
        if (Status s = apply_timer(window, i, {c.enabled, c.interval}); !ok(s)) return s;
    }
    // Loaded before Form_Load runs, so a Show inside it does not load the window again.
    dispatch(window, kFormControl, Event::Load);
    // If Form_Load ended the program, finish has already unloaded this window, and place must not
    // go on to show it.
    return m_ended ? Status::Ended : Status::Ok;
}

// Timers are disarmed while m_timers still lists them and before the window goes, as the backend
// contract requires. The Window object survives, so references held by handlers stay valid. The
// next show or hide reads the definition afresh, so intervals changed by handlers are lost.
void FormsRuntime::unload(Window& window) {
    for (std::size_t i = 0; i < window.m_timers.size(); ++i)
        if (window.m_timers[i].enabled) m_backend.disarm_timer(window.m_kind, i);
    m_backend.destroy_window(window.m_kind);
    window.m_loaded = false;
    window.m_visible = false;
    window.m_definition = {};
    window.m_timers.clear();
}

Status FormsRuntime::show(Window& window) { return place(window, true); }

Status FormsRuntime::hide(Window& window) { return place(window, false); }

// Show and Hide alike load a window that is not loaded; Show then also brings it to the front.
Status FormsRuntime::place(Window& window, bool visible) {
    if (m_ended) return Status::Ended;
    if (!window.m_loaded) {
        if (Status s = load(window); !ok(s)) return s;
    }
    const Status s = visible ? m_backend.show_window(window.m_kind) : m_backend.hide_window(window.m_kind);
    if (!ok(s)) return s;
    // Recorded only after the backend agreed, so a failed show or hide leaves the old visibility
    // in place.
    window.m_visible = visible;
    // A kind the program marks is announced each time it is shown, also when it was on
    // screen already: the backend decides whether the desktop needs telling.
    const std::string_view announcement = m_program.kinds[index_of(window.m_kind)].announcement;
    if (visible && !announcement.empty()) m_backend.announce(window.m_kind, announcement);
    if (const auto progress = m_program.kinds[index_of(window.m_kind)].progress; visible && progress) {
        m_backend.show_progress(*progress);
        m_progress_shown = true;
    }
    return Status::Ok;
}

// index is written only on success. A control that has the right name but is not a timer also
// gives ControlNotFound.
Status FormsRuntime::timer_of(Window& window, std::string_view timer, std::size_t& index) {
    if (m_ended) return Status::Ended;
    if (!window.m_loaded) return Status::InvalidCall;
    const auto& controls = window.m_definition.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name == timer && controls[i].kind == ControlKind::Timer) {
            index = i;
            return Status::Ok;
        }
    }
    return Status::ControlNotFound;
}

// Brings the backend's timer in line with the next state; the state changes only if the
// backend agreed.
Status FormsRuntime::apply_timer(Window& window, std::size_t index, Window::TimerState next) {
    // A timer that is on with interval 0 keeps enabled set but is not armed. Giving it an interval
    // later therefore starts it through set_interval.
    const bool counting = next.enabled && next.interval > 0;
    if (counting) {
        // With a scale of 0.01, 1000 ms becomes 10, while 20 ms gives 0.2, rounds to 0 and is
        // raised to 1. The upper bound is the largest 32-bit value; converting anything larger
        // would be undefined.
        const double scaled = std::clamp(std::round(next.interval * m_options.time_scale), 1.0, 4294967295.0);
        if (Status s = m_backend.arm_timer(window.m_kind, index, static_cast<std::uint32_t>(scaled)); !ok(s)) return s;
    } else {
        m_backend.disarm_timer(window.m_kind, index);
    }
    window.m_timers[index] = next;
    return Status::Ok;
}

Status FormsRuntime::set_interval(Window& window, std::string_view timer, std::uint32_t ms) {
    std::size_t index = 0;
    if (Status s = timer_of(window, timer, index); !ok(s)) return s;
    auto next = window.m_timers[index];
    if (next.interval == ms) return Status::Ok;  // the same interval keeps the count going
    next.interval = ms;
    // A new interval restarts the count of a running timer.
    if (!next.enabled) {
        // Nothing is armed for a timer that is off, so the interval is only noted and used when
        // set_enabled switches it on.
        window.m_timers[index] = next;
        return Status::Ok;
    }
    return apply_timer(window, index, next);
}

Status FormsRuntime::set_enabled(Window& window, std::string_view timer, bool on) {
    std::size_t index = 0;
    if (Status s = timer_of(window, timer, index); !ok(s)) return s;
    auto next = window.m_timers[index];
    if (next.enabled == on) return Status::Ok;  // switching on a running timer keeps its count
    next.enabled = on;
    // Switching off throws away the time already counted; switching on again waits a full
    // interval.
    return apply_timer(window, index, next);
}

Status FormsRuntime::message_box(std::string_view text, MessageBoxStyle style, MessageBoxAnswer& answer) {
    if (m_ended) return Status::Ended;
    return m_backend.message_box(text, m_program.identity.title, style, answer);
}

// The windows are unloaded and the backend told to quit before this returns. The answer is Ended
// even on a repeated call, so a handler can return it as its own status.
Status FormsRuntime::end() {
    if (!m_ended) finish(0);
    return Status::Ended;
}

Status FormsRuntime::report(Operation op, Status s) { return report(op, s, {}); }

Status FormsRuntime::report(Operation op, Status s, const std::string& detail) {
    // Ended means the program is over, not that something failed, so it gets no report. The status
    // comes back unchanged for the caller to pass on.
    if (m_ended || s == Status::Ended) return s;
    report_text(infusotto::report_text(op, s, detail));
    return s;
}

void FormsRuntime::report_text(const std::string& text) {
    if (m_ended) return;
    m_ended = true;  // no event is handled while the report waits, nor after it
    m_backend.error_report(text, m_program.identity.title);
    // Windows stay loaded while the report waits and are taken down only now.
    finish(1);
}

// Callers make sure this runs once. m_ended is set first, so events set off by the teardown are
// dropped. quit comes last because the backend expects the windows to be gone by then.
void FormsRuntime::finish(int exit_code) {
    m_ended = true;
    m_exit_code = exit_code;
    for (auto& cell : m_cells)
        if (cell && cell->m_loaded) unload(*cell);
    if (m_progress_shown) m_backend.show_progress(std::nullopt);
    m_backend.quit(exit_code);
}

// An event without a binding is simply ignored.
void FormsRuntime::dispatch(Window& window, std::string_view control, Event event) {
    if (m_ended) return;
    const KindDescription& entry = m_program.kinds[index_of(window.m_kind)];
    for (const HandlerBinding& b : entry.handlers) {
        if (b.control == control && b.event == event) {
            // A handler hands its own failures to the report; its status is for its caller.
            b.handler(*this, window);
            return;
        }
    }
}

// Example: a click handler opens a message box with m_handling at 1, and a tick arriving meanwhile
// raises it to 2. When the tick is done the count is 1 and nothing is checked; the check comes
// when the click handler returns. An early return inside handling leaves only the lambda, so the
// count still goes down.
template <class Handling>
void FormsRuntime::handle(Handling&& handling) {
    ++m_handling;
    handling();
    if (--m_handling == 0) end_if_unreachable();
}

// With no window on screen and no timer counting, no click, close box or tick can ever
// come: the program ends as if its last window had been closed. Checked only between
// events, since a handler may hide one window before it shows the next.
void FormsRuntime::end_if_unreachable() {
    if (m_ended) return;
    for (const auto& cell : m_cells) {
        // Windows that are not loaded have no timers and cannot keep the program running.
        if (!cell || !cell->m_loaded) continue;
        if (cell->m_visible) return;
        for (const auto& timer : cell->m_timers)
            if (timer.enabled && timer.interval > 0) return;
    }
    finish(0);
}

void FormsRuntime::on_click(FormKind kind, std::size_t control) {
    handle([&] {
        std::unique_ptr<Window>* cell = cell_of(kind);
        // An event may arrive after its window was unloaded or the program ended; it is then
        // dropped.
        if (m_ended || cell == nullptr || !*cell || !(*cell)->m_loaded) return;
        Window& window = **cell;
        if (control >= window.m_definition.controls.size()) return;
        const auto& c = window.m_definition.controls[control];
        if (c.kind != ControlKind::CommandButton) return;
        const std::string name = c.name;  // the handler may unload the window
        dispatch(window, name, Event::Click);
    });
}

void FormsRuntime::on_tick(FormKind kind, std::size_t control) {
    handle([&] {
        std::unique_ptr<Window>* cell = cell_of(kind);
        if (m_ended || cell == nullptr || !*cell || !(*cell)->m_loaded) return;
        Window& window = **cell;
        // m_timers has one entry per control while the window is loaded, so this check also covers
        // the controls lookup below.
        if (control >= window.m_timers.size()) return;
        const auto& timer = window.m_timers[control];
        if (!timer.enabled || timer.interval == 0) return;  // a tick that was already on its way
        // Copied for the same reason as in on_click: unloading clears the definition that holds
        // the name.
        const std::string name = window.m_definition.controls[control].name;
        dispatch(window, name, Event::Timer);
    });
}

// Unloads the window; when it was the last one on screen with nothing counting, the end
// rule ends the program.
void FormsRuntime::on_close_box(FormKind kind) {
    handle([&] {
        std::unique_ptr<Window>* cell = cell_of(kind);
        if (m_ended || cell == nullptr || !*cell || !(*cell)->m_loaded) return;
        unload(**cell);
    });
}

}  // namespace infusotto
