#pragma once
// The runtime core: the registry, the load/show/hide/close rules, the timers' state, the
// dispatch of events to handlers, the end of the program and the error report. Written
// once, shared by every backend.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend.h"
#include "app/program.h"
#include "app/runtime.h"

namespace infusotto {

class Window {
public:
    FormKind kind() const { return m_kind; }

private:
    friend class FormsRuntime;
    struct TimerState {
        bool enabled = false;
        std::uint32_t interval = 0;
    };

    explicit Window(FormKind kind) : m_kind(kind) {}

    FormKind m_kind;
    bool m_loaded = false;
    bool m_visible = false;
    WindowDefinition m_definition;     // as loaded; empty while not loaded
    std::vector<TimerState> m_timers;  // by control index; meaningful for timers only
};

// What a problem found in the program description looks like; empty when it is sound.
std::optional<std::string> check_program(const ProgramDescription& program);

// Tells each picture of a kind's definition what it shows: `ids` says which picture the
// window (first) and each control hold, `pictures` what each picture shows. False where a
// picture has no description, which leaves it unnamed. The core does it at every load.
bool describe_pictures(WindowDefinition& def, std::span<const PictureId> ids,
                       std::span<const PictureDescription> pictures);

// The error report's text for a failed operation, a detail line after it where given.
// Also said on stderr where no report can be shown.
std::string report_text(Operation op, Status s, std::string_view detail = {});

class FormsRuntime final : public Forms, private WindowRegistry, private EventSink {
public:
    struct Options {
        // Tests run the program on a faster clock: every interval the backend is given is
        // this many times the handler's, at least 1 ms. The program keeps 1.
        double time_scale = 1.0;
    };

    FormsRuntime(const ProgramDescription& program, Backend& backend, Options options);
    FormsRuntime(const ProgramDescription& program, Backend& backend) : FormsRuntime(program, backend, Options{}) {}

    // The whole program on every backend: start, the backend's event loop, the exit code.
    // A loop that cannot run, or stops with the program still running, is reported.
    int run();

    // Checks the description, then creates, loads and shows the startup window. A failure
    // goes to the error report, which ends the program.
    void start();

    // The program's name for a kind, from its description.
    std::string_view name_of(FormKind kind) const;

    bool ended() const { return m_ended; }
    int exit_code() const { return m_exit_code; }

    // The program's state as the core records it: which windows exist, are loaded and
    // visible, and which timers are on.
    bool created(FormKind kind) const { return instance(kind) != nullptr; }
    bool loaded(FormKind kind) const;
    bool visible(FormKind kind) const;
    std::optional<bool> timer_enabled(FormKind kind, std::string_view timer) const;

    // Forms
    WindowRegistry& registry() override { return *this; }
    Status show(Window& window) override;
    Status hide(Window& window) override;
    Status set_interval(Window& window, std::string_view timer, std::uint32_t ms) override;
    Status set_enabled(Window& window, std::string_view timer, bool on) override;
    Status message_box(std::string_view text, MessageBoxStyle style, MessageBoxAnswer& answer) override;
    Status end() override;
    Status report(Operation op, Status s) override;

private:
    // WindowRegistry
    Status take(FormKind kind, Window*& out) override;
    // EventSink
    void on_click(FormKind kind, std::size_t control) override;
    void on_tick(FormKind kind, std::size_t control) override;
    void on_close_box(FormKind kind) override;

    Status create(FormKind kind, std::unique_ptr<Window>& cell);
    Status load(Window& window);
    Status place(Window& window, bool visible);
    void unload(Window& window);
    Status timer_of(Window& window, std::string_view timer, std::size_t& index);
    Status apply_timer(Window& window, std::size_t index, Window::TimerState next);
    void dispatch(Window& window, std::string_view control, Event event);
    Status report(Operation op, Status s, const std::string& detail);
    void report_text(const std::string& text);
    void finish(int exit_code);
    // Runs the handling of one event; once the outermost one is over, applies the end rule.
    template <class Handling>
    void handle(Handling&& handling);
    void end_if_unreachable();
    const Window* instance(FormKind kind) const;
    std::unique_ptr<Window>* cell_of(FormKind kind);

    const ProgramDescription& m_program;
    Backend& m_backend;
    Options m_options;
    std::vector<std::unique_ptr<Window>> m_cells;  // one per kind of the description
    int m_handling = 0;  // events being handled: more than one while a message box waits
    bool m_ended = false;
    bool m_progress_shown = false;  // the taskbar entry shows a progress, to be cleared at the end
    int m_exit_code = 0;
};

}  // namespace infusotto
