#pragma once
// A periodic timer that counts real elapsed time, suspend included (CLOCK_BOOTTIME through
// a timerfd watched by the event loop), so a stage that ran out while the computer slept
// ticks at once on resume. One wakeup per tick; nothing polls in between.

#include <QObject>
#include <cstdint>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace infusotto::qt {

class BootTimer final : public QObject {
public:
    explicit BootTimer(std::function<void()> on_tick);
    ~BootTimer() override;

    bool valid() const;
    bool arm(std::uint32_t ms);  // restarts the count
    void disarm();

private:
    void expired();

    std::function<void()> m_on_tick;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;  // where there is no timerfd
};

}  // namespace infusotto::qt
