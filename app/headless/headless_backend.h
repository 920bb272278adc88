#pragma once
// A backend with no screen: windows are records and time is a virtual clock that the
// caller advances. It plays the user (clicks, close boxes, message box answers, whatever
// happens while the error report waits) and can make a chosen backend call fail. It holds
// the core to the backend contract and records every breach. It draws nothing and never
// sleeps.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/backend.h"

namespace infusotto {

class HeadlessBackend final : public Backend {
public:
    enum class Call : std::uint8_t { CreateWindow, ShowWindow, HideWindow, ArmTimer, MessageBox };

    struct MessageBoxShown {
        std::string text, title;
        MessageBoxStyle style;
        std::uint64_t at_ms;
    };
    struct Shown {  // a show_window call, in order
        FormKind kind;
        std::uint64_t at_ms;
    };
    using Responder = std::function<MessageBoxAnswer(const MessageBoxShown&)>;

    // --- the user -------------------------------------------------------------------------
    // Each returns false, doing nothing, where a person could not do it: the window is not
    // on screen, the control does not exist, or the program has ended.
    bool click(FormKind kind, std::string_view control);
    bool press_close_box(FormKind kind);
    // Fires every tick due within ms, in order of due time, each at its own moment. The
    // ticks due at one moment are all posted before the first is delivered, as an event
    // queue holds them: a timer that a handler disarms meanwhile still has its tick
    // delivered, and the core must drop it.
    void advance(std::uint64_t ms);
    std::uint64_t now_ms() const { return m_now; }
    // How message boxes are answered; by default with OK.
    void answer_with(Responder responder) { m_responder = std::move(responder); }
    // What the user does while the error report waits (clicks, time passing); by default
    // nothing.
    void while_report_waits(std::function<void()> user) { m_report_wait = std::move(user); }
    // What the user does once the event loop runs (FormsRuntime::run); a loop whose user
    // is done while the program still runs returns nothing, as a loop that cannot go on.
    void when_run(std::function<void()> user) { m_user = std::move(user); }
    // The next call of this kind (after skipping `skip` successful ones) fails with s.
    void fail(Call call, Status s, int skip = 0);

    // --- what is on screen ----------------------------------------------------------------
    bool has_window(FormKind kind) const { return m_windows.contains(kind); }
    bool visible(FormKind kind) const;
    const WindowDefinition* definition(FormKind kind) const;
    // The control that has the focus when the window opens, and the Tab order.
    std::optional<std::string> initial_focus(FormKind kind) const;
    std::vector<std::string> tab_order(FormKind kind) const;
    std::optional<std::uint64_t> due_ms(FormKind kind, std::string_view timer) const;
    bool any_timer_armed(FormKind kind) const;
    std::optional<FormKind> front() const { return m_front; }
    const std::vector<Shown>& shown() const { return m_shown; }
    const std::vector<MessageBoxShown>& message_boxes() const { return m_boxes; }
    const std::vector<std::string>& error_reports() const { return m_reports; }
    std::optional<int> exit_code() const { return m_exit_code; }
    // Every backend call in order, as "show Main", "arm Main.Timer2 59000", "announce Main
    // <summary>", "progress 0.25" or "progress none" (windows by the names their definitions bear), with " failed" after one that
    // was made to fail.
    const std::vector<std::string>& calls() const { return m_calls; }
    // What the core did against the backend contract, e.g. a window destroyed while one of
    // its timers was still armed. Empty in a sound run.
    const std::vector<std::string>& contract_breaches() const { return m_breaches; }

    // --- Backend --------------------------------------------------------------------------
    void attach(EventSink& sink) override { m_sink = &sink; }
    Status create_window(FormKind kind, const WindowDefinition& def,
                         std::span<const std::size_t> focus_order) override;
    void destroy_window(FormKind kind) override;
    Status show_window(FormKind kind) override;
    Status hide_window(FormKind kind) override;
    void announce(FormKind kind, std::string_view summary) override;
    void show_progress(std::optional<double> fraction) override;
    Status arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) override;
    void disarm_timer(FormKind kind, std::size_t control) override;
    Status message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                       MessageBoxAnswer& answer) override;
    void error_report(std::string_view text, std::string_view title) override;
    void quit(int exit_code) override;
    std::optional<int> run() override;

private:
    struct WindowRecord {
        WindowDefinition def;
        std::vector<std::size_t> focus_order;
        bool visible = false;
    };
    struct ArmedTimer {
        std::uint64_t due;
        std::uint32_t interval;
        std::uint64_t sequence;  // breaks ties between timers due at the same moment
    };
    using TimerKey = std::pair<FormKind, std::size_t>;

    Status injected(Call call, std::string entry);
    std::string kind_name(FormKind kind) const;
    std::string timer_name(FormKind kind, std::size_t control) const;
    // Records a breach for each timer of the kind (every kind when none) still armed.
    void breach_if_armed(std::optional<FormKind> kind, std::string_view call);
    bool running() const { return m_sink != nullptr && !m_exit_code; }

    EventSink* m_sink = nullptr;
    std::map<FormKind, WindowRecord> m_windows;
    std::map<TimerKey, ArmedTimer> m_timers;
    std::uint64_t m_now = 0;
    std::uint64_t m_sequence = 0;
    std::optional<FormKind> m_front;
    std::vector<Shown> m_shown;
    std::vector<MessageBoxShown> m_boxes;
    std::vector<std::string> m_reports;
    std::optional<int> m_exit_code;
    std::vector<std::string> m_calls;
    Responder m_responder;
    std::function<void()> m_user;
    std::function<void()> m_report_wait;
    std::vector<std::string> m_breaches;
    struct Failure {
        Call call;
        Status status;
        int skip;
    };
    std::vector<Failure> m_failures;
};

}  // namespace infusotto
