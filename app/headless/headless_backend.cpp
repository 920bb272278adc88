/*
 * Plays a desktop in memory: windows and armed timers are map entries, and calls from the core are
 * logged as text in m_calls. The caller acts as the user through click, press_close_box and
 * advance, which pass events straight to the core's sink, so a sink must be attached first. Time
 * is the counter m_now, moved on by advance, which makes timer runs repeatable. Failures queued
 * with fail are handed out by injected, and breaks of the backend contract are collected in
 * m_breaches without stopping the run.
 */
#include "app/headless/headless_backend.h"

#include <algorithm>
#include <sstream>

namespace infusotto {

// skip is the number of matching calls to let through first; 0 fails the next one. Each entry
// fails one call.
void HeadlessBackend::fail(Call call, Status s, int skip) { m_failures.push_back({call, s, skip}); }

// With skip 2, the first call finds 2 and the second finds 1, and both pass; the third finds 0,
// fails and removes the entry. The call is logged either way, with " failed" added when it fails.
Status HeadlessBackend::injected(Call call, std::string entry) {
    Status s = Status::Ok;
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->call != call) continue;
        // Stopping here means only the oldest entry for a call counts down; later ones wait until
        // it is used up.
        if (it->skip-- > 0) break;
        s = it->status;
        m_failures.erase(it);
        entry += " failed";
        break;
    }
    m_calls.push_back(std::move(entry));
    return s;
}

// A window by the name its definition bears; the backend knows no program's kinds.
std::string HeadlessBackend::kind_name(FormKind kind) const {
    const WindowDefinition* def = definition(kind);
    // Without a window there is no name to use, so the log shows the kind's index, such as #2.
    return def != nullptr ? def->name : "#" + std::to_string(index_of(kind));
}

std::string HeadlessBackend::timer_name(FormKind kind, std::size_t control) const {
    const WindowDefinition* def = definition(kind);
    std::string name = kind_name(kind);
    if (def != nullptr && control < def->controls.size()) name += "." + def->controls[control].name;
    return name;
}

bool HeadlessBackend::click(FormKind kind, std::string_view control) {
    if (!running() || !visible(kind)) return false;
    const auto& controls = m_windows.at(kind).def.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].name != control) continue;
        if (controls[i].kind != ControlKind::CommandButton) return false;
        // The handler may destroy the window and with it the controls being looped over, so
        // nothing may touch them after this call.
        m_sink->on_click(kind, i);
        return true;
    }
    return false;
}

bool HeadlessBackend::press_close_box(FormKind kind) {
    if (!running() || !visible(kind)) return false;  // a hidden window has no close box to press
    m_sink->on_close_box(kind);
    return true;
}

// Jumps from one due time to the next, up to and including the target. With timers of 100 and 250
// ms armed in that order at 0, advance(500) ticks at 100, 200, 250, 300, 400 and twice at 500.
// There the 250 ms timer goes first, having been re-armed at 250 and the other at 400. Intervals
// must be at least 1, which the core sees to, or the clock would stand still.
void HeadlessBackend::advance(std::uint64_t ms) {
    const std::uint64_t target = m_now + ms;
    while (running()) {
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (next == m_timers.end() || next->second.due > target) break;
        m_now = next->second.due;
        std::vector<std::pair<std::uint64_t, TimerKey>> posted;  // by arm order
        for (const auto& [key, armed] : m_timers)
            if (armed.due == m_now) posted.push_back({armed.sequence, key});
        std::sort(posted.begin(), posted.end());
        // Re-armed before any tick is delivered, so that a handler's own arm or disarm has the
        // last word.
        for (const auto& [sequence, key] : posted) {
            ArmedTimer& armed = m_timers.at(key);
            armed.due += armed.interval;  // periodic, unless a handler says otherwise
            armed.sequence = ++m_sequence;
        }
        // Works from the list made above, so a timer disarmed by an earlier handler in this round
        // still ticks, as the contract allows.
        for (const auto& [sequence, key] : posted) {
            if (!running()) break;
            m_sink->on_tick(key.first, key.second);
        }
    }
    // A handler may itself lead to a nested advance that goes past target; the clock must not move
    // back.
    m_now = std::max(m_now, target);
}

bool HeadlessBackend::visible(FormKind kind) const {
    auto it = m_windows.find(kind);
    return it != m_windows.end() && it->second.visible;
}

const WindowDefinition* HeadlessBackend::definition(FormKind kind) const {
    auto it = m_windows.find(kind);
    return it == m_windows.end() ? nullptr : &it->second.def;
}

std::optional<std::string> HeadlessBackend::initial_focus(FormKind kind) const {
    auto it = m_windows.find(kind);
    // Nothing also when no control of the window takes the focus.
    if (it == m_windows.end() || it->second.focus_order.empty()) return std::nullopt;
    return it->second.def.controls[it->second.focus_order.front()].name;
}

std::vector<std::string> HeadlessBackend::tab_order(FormKind kind) const {
    std::vector<std::string> names;
    if (auto it = m_windows.find(kind); it != m_windows.end())
        for (std::size_t i : it->second.focus_order) names.push_back(it->second.def.controls[i].name);
    return names;
}

// A point on the m_now clock, not the time left: armed at 200 for 300 ms gives 500. A timer that
// is not armed gives nothing.
std::optional<std::uint64_t> HeadlessBackend::due_ms(FormKind kind, std::string_view timer) const {
    const WindowDefinition* def = definition(kind);
    if (def == nullptr) return std::nullopt;
    for (const auto& [key, armed] : m_timers)
        if (key.first == kind && def->controls[key.second].name == timer) return armed.due;
    return std::nullopt;
}

bool HeadlessBackend::any_timer_armed(FormKind kind) const {
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const auto& t) { return t.first.first == kind; });
}

Status HeadlessBackend::create_window(FormKind kind, const WindowDefinition& def,
                                      std::span<const std::size_t> focus_order) {
    // Uses def.name because kind_name cannot find the window until it is stored below.
    if (Status s = injected(Call::CreateWindow, "create_window " + def.name); !ok(s)) return s;
    // The definition and focus order are copied, since the caller's are gone after the load.
    m_windows[kind] = {def, {focus_order.begin(), focus_order.end()}, false};
    return Status::Ok;
}

// No kind means the timers of all windows, as quit needs.
void HeadlessBackend::breach_if_armed(std::optional<FormKind> kind, std::string_view call) {
    for (const auto& [key, armed] : m_timers) {
        if (kind && key.first != *kind) continue;
        m_breaches.push_back(std::string(call) + " at " + std::to_string(m_now) + " ms with " +
                             timer_name(key.first, key.second) + " still armed");
    }
}

// The core disarms a window's timers first; what it leaves armed stays armed, so the
// fault shows instead of being tidied away here.
void HeadlessBackend::destroy_window(FormKind kind) {
    // The name and the armed timers are read before the erase, which removes the definition they
    // are named from.
    m_calls.push_back("destroy " + kind_name(kind));
    breach_if_armed(kind, "destroy_window " + kind_name(kind));
    m_windows.erase(kind);
    if (m_front == kind) m_front.reset();
}

Status HeadlessBackend::show_window(FormKind kind) {
    if (Status s = injected(Call::ShowWindow, "show " + kind_name(kind)); !ok(s)) return s;
    // at throws if the window was never created or is already destroyed.
    m_windows.at(kind).visible = true;
    m_front = kind;
    m_shown.push_back({kind, m_now});
    return Status::Ok;
}

void HeadlessBackend::show_progress(std::optional<double> fraction) {
    if (!fraction) {
        m_calls.push_back("progress none");
        return;
    }
    std::ostringstream text;
    // A stream writes 0.5 as 0.5, where std::to_string would give 0.500000.
    text << "progress " << *fraction;
    m_calls.push_back(text.str());
    // Written as a negated range so that NaN, which fails every comparison, is caught too.
    if (!(*fraction >= 0.0 && *fraction <= 1.0)) m_breaches.push_back(text.str() + " outside 0 to 1");
}

// Only a window that is on screen can be announced.
void HeadlessBackend::announce(FormKind kind, std::string_view summary) {
    m_calls.push_back("announce " + kind_name(kind) + " " + std::string(summary));
    if (!visible(kind)) m_breaches.push_back("announce " + kind_name(kind) + " while it is not on screen");
}

Status HeadlessBackend::hide_window(FormKind kind) {
    if (Status s = injected(Call::HideWindow, "hide " + kind_name(kind)); !ok(s)) return s;
    m_windows.at(kind).visible = false;
    // No other window is moved to the front in its place.
    if (m_front == kind) m_front.reset();
    return Status::Ok;
}

Status HeadlessBackend::arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) {
    if (Status s = injected(Call::ArmTimer, "arm " + timer_name(kind, control) + " " + std::to_string(ms)); !ok(s)) return s;
    // Replaces any earlier entry, which restarts the count. The new sequence number places it
    // after timers armed earlier that fall due at the same moment.
    m_timers[{kind, control}] = {m_now + ms, ms, ++m_sequence};
    return Status::Ok;
}

void HeadlessBackend::disarm_timer(FormKind kind, std::size_t control) {
    m_calls.push_back("disarm " + timer_name(kind, control));
    // Does nothing for a timer that is not armed, yet the call is still logged.
    m_timers.erase({kind, control});
}

Status HeadlessBackend::message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                                    MessageBoxAnswer& answer) {
    // An injected failure returns before the box is recorded and leaves answer untouched.
    if (Status s = injected(Call::MessageBox, "message_box"); !ok(s)) return s;
    m_boxes.push_back({std::string(text), std::string(title), style, m_now});
    answer = m_responder ? m_responder(m_boxes.back()) : MessageBoxAnswer::Ok;
    return Status::Ok;
}

void HeadlessBackend::error_report(std::string_view text, std::string_view) {
    m_calls.push_back("error_report");
    m_reports.emplace_back(text);
    // Lets the caller send events while the report is up, which the core must ignore.
    if (m_report_wait) m_report_wait();
}

std::optional<int> HeadlessBackend::run() {
    // m_user takes the place of the event loop: what it does is all that happens before run
    // returns.
    if (m_user) m_user();
    return m_exit_code;
}

void HeadlessBackend::quit(int exit_code) {
    m_calls.push_back("quit " + std::to_string(exit_code));
    // By now the core should have disarmed every timer, whichever window it belongs to.
    breach_if_armed(std::nullopt, "quit");
    m_exit_code = exit_code;
}

}  // namespace infusotto
