/*
 * Delivers a periodic tick to one callback. On Linux a timerfd becomes readable at each expiry, a
 * socket notifier turns that into expired(), and this calls the callback; elsewhere a QTimer calls
 * it directly. Creating the descriptor can fail, so valid() tells whether ticks can come at all.
 */
#include "app/qt/boot_timer.h"

#include <QSocketNotifier>
#include <QTimer>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace infusotto::qt {

BootTimer::BootTimer(std::function<void()> on_tick) : m_on_tick(std::move(on_tick)) {
#ifdef __linux__
    m_fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BootTimer::expired);
#else
    m_fallback = new QTimer(this);
    m_fallback->setTimerType(Qt::PreciseTimer);  // the default coarse timer drifts by seconds
    connect(m_fallback, &QTimer::timeout, this, [this] { m_on_tick(); });
#endif
}

BootTimer::~BootTimer() {
#ifdef __linux__
    if (m_fd >= 0) {
        // The notifier goes first, so that it never watches a closed descriptor.
        delete m_notifier;
        ::close(m_fd);
    }
#endif
}

bool BootTimer::valid() const { return m_fd >= 0 || m_fallback != nullptr; }

bool BootTimer::arm(std::uint32_t ms) {
#ifdef __linux__
    if (m_fd < 0) return false;
    // Splits milliseconds into seconds and nanoseconds: 1500 gives 1 s and 500,000,000 ns. The
    // same value serves as first delay and as period.
    const timespec period{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
    const itimerspec spec{period, period};
    return timerfd_settime(m_fd, 0, &spec, nullptr) == 0;
#else
    m_fallback->start(static_cast<int>(ms));
    return true;
#endif
}

void BootTimer::disarm() {
#ifdef __linux__
    if (m_fd < 0) return;
    // A zero first expiry is how a timerfd is stopped.
    const itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
#else
    m_fallback->stop();
#endif
}

// Reading also clears the descriptor's readiness; left unread, it would wake the notifier again
// and again. Arming or disarming resets the count, so a wakeup left over from before finds nothing
// to read and gives no tick.
void BootTimer::expired() {
#ifdef __linux__
    std::uint64_t expirations = 0;
    // Several periods may have passed during a suspend: the timer still ticks once, as a
    // late tick would.
    if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations || expirations == 0) return;
#endif
    m_on_tick();
}

}  // namespace infusotto::qt
