#include "app/qt/desktop/session_limits.h"

#include <dirent.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/core.h"

namespace infusotto::qt {

namespace {

// Descriptors open now: those inherited, and whatever the C library holds.
std::optional<long> open_descriptors() {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return std::nullopt;
    long count = -1;  // the listing's own descriptor
    while (const dirent* entry = readdir(fds))
        if (entry->d_name[0] != '.') ++count;
    closedir(fds);
    return count;
}

// A Qt thread that cannot start (no room for its stack) leaves its starter waiting for it
// for ever: the bus connection, a painting task. A box there would nest an event loop in
// that wait, and destructors would wait too: the report goes to stderr, the process ends.
std::string_view g_title;
QtMessageHandler g_next_handler = nullptr;

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // qErrnoWarning's form, a critical message: the message, then the system's reason in brackets.
    static const QString failed = QStringLiteral("QThread::start: Thread creation error (");
    if (type != QtCriticalMsg || !message.startsWith(failed) || !message.endsWith(u')')) {
        if (g_next_handler != nullptr) g_next_handler(type, context, message);
        return;
    }
    const QByteArray reason = message.mid(failed.size(), message.size() - failed.size() - 1).toUtf8();
    // pthread_create says EAGAIN where a stack cannot be mapped.
    const bool memory = reason == std::strerror(EAGAIN) || reason == std::strerror(ENOMEM);
    const std::string text =
        std::string(g_title) + ": " +
        report_text(Operation::Start, memory ? Status::OutOfMemory : Status::SystemError,
                    "Il sistema non ha avviato un thread (" + reason.toStdString() + ").") +
        "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::_Exit(1);
}

}  // namespace

std::optional<std::string> limits_problem() {
    rlimit files{};
    if (const auto open = open_descriptors(); open && getrlimit(RLIMIT_NOFILE, &files) == 0 &&
                                               files.rlim_cur != RLIM_INFINITY) {
        if (static_cast<long>(files.rlim_cur) - *open < kDescriptorsNeeded && files.rlim_cur < files.rlim_max) {
            rlimit raised = files;
            raised.rlim_cur = std::min<rlim_t>(files.rlim_max, static_cast<rlim_t>(*open + kDescriptorsNeeded));
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
        }
        const long free = static_cast<long>(files.rlim_cur) - *open;
        if (free < kDescriptorsNeeded)
            return "il limite dei file aperti (ulimit -n " + std::to_string(files.rlim_cur) + ") lascia " +
                   std::to_string(std::max(free, 0L)) + " descrittori liberi, ne servono almeno " +
                   std::to_string(kDescriptorsNeeded) + ".";
    }
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY && space.rlim_cur < kAddressSpaceNeeded)
        return "il limite della memoria virtuale (ulimit -v " + std::to_string(space.rlim_cur >> 10) +
               ") \u00E8 di " + std::to_string(space.rlim_cur >> 20) + " MB, ne servono almeno " +
               std::to_string(kAddressSpaceNeeded >> 20) + ".";
    return std::nullopt;
}

void end_when_a_thread_cannot_start(std::string_view title) {
    g_title = title;
    g_next_handler = qInstallMessageHandler(on_qt_message);
}

}  // namespace infusotto::qt
