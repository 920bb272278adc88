#include "app/key_rule.h"

namespace infusotto {

void KeyRule::opened(FormKind kind, bool behind, Time now) {
    if (!m_open.insert(kind).second) return;
    if (behind) m_guarded[kind] = Guard{now};
}

void KeyRule::closed(FormKind kind) {
    m_open.erase(kind);
    m_guarded.erase(kind);
}

void KeyRule::activated(FormKind kind) {
    auto it = m_guarded.find(kind);
    if (it == m_guarded.end()) return;
    Guard& guard = it->second;
    // Where the desktop activates new windows itself, the first activation is its own; one
    // after the window lost the keyboard is the user's switch back to it.
    if (m_desktop == Desktop::UserActivates || guard.lost_keyboard)
        m_guarded.erase(it);
    else
        guard.had_keyboard = true;
}

void KeyRule::deactivated(FormKind kind) {
    if (auto it = m_guarded.find(kind); it != m_guarded.end() && it->second.had_keyboard)
        it->second.lost_keyboard = true;
}

void KeyRule::chosen(FormKind kind) { m_guarded.erase(kind); }

KeyRule::Verdict KeyRule::key(FormKind kind, bool press, Time now) {
    auto it = m_guarded.find(kind);
    if (it == m_guarded.end()) return Verdict::Take;
    Guard& guard = it->second;
    // Typing that goes on is meant for the program it began in, however long it goes on.
    if (now - guard.quiet_since >= kQuiet) {
        m_guarded.erase(it);
        return Verdict::Take;
    }
    guard.quiet_since = now;
    if (!press || guard.rang) return Verdict::Swallow;
    guard.rang = true;
    return Verdict::SwallowAndRing;
}

bool KeyRule::guarded(FormKind kind) const { return m_guarded.contains(kind); }

}  // namespace infusotto
