#include "app/qt/desktop/session_bus.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace infusotto::qt {

namespace {

// A bus slower than this to answer its first call is taken as absent.
constexpr std::chrono::seconds kAnswerWithin{10};
// Qt's own users of the bus, the accessibility bridge first, connect on the GUI thread as the
// first window is built: a bus that has not answered by then, counted from the program's
// start, is hidden from them.
constexpr std::chrono::milliseconds kAnswerBeforeTheFirstWindow{30};
const QString kConnectionName = QStringLiteral("infusotto-session");

// The session bus's address as libdbus finds it, less its autolaunch: a bus started for us
// would outlive the program.
std::optional<std::string> session_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr)
        return *address == '\0' ? std::nullopt : std::optional<std::string>(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return std::nullopt;
    const std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    std::unique_ptr<char, decltype(&dbus_free)> escaped(dbus_address_escape_value(path.c_str()), &dbus_free);
    if (!escaped) return std::nullopt;
    return "unix:path=" + std::string(escaped.get());
}

// Whether the bus at address completes the login and answers Hello in time, on a private
// libdbus connection that is closed again: its own blocking calls have no bound.
bool answers(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (connection == nullptr) return false;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerWithin);
    DBusMessage* hello =
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    DBusPendingCall* pending = nullptr;
    bool answered = false;
    if (hello != nullptr &&
        dbus_connection_send_with_reply(connection, hello, &pending, static_cast<int>(limit.count())) &&
        pending != nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!dbus_pending_call_get_completed(pending)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            // False once the bus has gone: no answer will come.
            if (!dbus_connection_read_write_dispatch(connection, static_cast<int>(left.count()))) break;
        }
        if (dbus_pending_call_get_completed(pending)) {
            DBusMessage* reply = dbus_pending_call_steal_reply(pending);
            answered = reply != nullptr && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
            if (reply != nullptr) dbus_message_unref(reply);
        } else {
            dbus_pending_call_cancel(pending);
        }
        dbus_pending_call_unref(pending);
    }
    if (hello != nullptr) dbus_message_unref(hello);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return answered;
}

// What the looking thread and the GUI thread share; the thread may outlive the program's
// objects, and holds this alone.
struct Shared {
    std::atomic<bool> answered = false;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable checked;  // the bus answered or will not
    bool done = false;
    std::optional<QDBusConnection> connection;  // once made
    QObject* receiver = nullptr;                // the GUI thread's end, while it lives
};

// The GUI thread's end: the connection once made, and who waits for it.
class SessionBus final : public QObject {
public:
    explicit SessionBus(std::shared_ptr<Shared> shared) : QObject(QCoreApplication::instance()), m_shared(std::move(shared)) {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->receiver = this;
        m_connection = m_shared->connection;
    }
    ~SessionBus() override {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->receiver = nullptr;
    }

    void connected(const QDBusConnection& connection) {
        m_connection = connection;
        for (auto& [context, ready] : std::exchange(m_waiting, {}))
            if (context) ready(*m_connection);
    }

    void wait(QObject* context, std::function<void(const QDBusConnection&)> ready) {
        if (!m_connection) {
            m_waiting.emplace_back(context, std::move(ready));
            return;
        }
        QMetaObject::invokeMethod(
            context, [connection = *m_connection, ready = std::move(ready)] { ready(connection); },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<Shared> m_shared;
    std::optional<QDBusConnection> m_connection;
    std::vector<std::pair<QPointer<QObject>, std::function<void(const QDBusConnection&)>>> m_waiting;
};

std::shared_ptr<Shared>& shared_state() {
    static std::shared_ptr<Shared> shared;
    return shared;
}

QPointer<SessionBus>& gui_end() {
    static QPointer<SessionBus> end;
    return end;
}

void look_on_a_thread(const std::shared_ptr<Shared>& shared, const std::string& address_found);

// The first call starts looking. With settle, the address is also said in the environment:
// only while the program has one thread, as another's getenv may read it meanwhile.
void start_looking(bool settle) {
    if (shared_state()) return;
    auto shared = shared_state() = std::make_shared<Shared>();
    const std::optional<std::string> address = session_address();
    // Qt's users of the bus read it later, and hiding a silent bus from them then only
    // swaps its value. With no bus, none: nothing is autolaunched for us either.
    if (settle && !address) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (!address) {
        shared->done = true;  // nothing to wait for
        return;
    }
    if (settle && std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    // No thread, no bus: what else needs a thread reports the lack itself.
    try {
        look_on_a_thread(shared, *address);
    } catch (const std::system_error&) {
        shared->done = true;
    }
}

}  // namespace

void look_for_session_bus() { start_looking(true); }

namespace {

void look_on_a_thread(const std::shared_ptr<Shared>& shared, const std::string& address_found) {
    std::thread([shared, address = address_found] {
        const bool answered = answers(address);
        {
            const std::lock_guard lock(shared->mutex);
            shared->answered = answered;
            shared->done = true;
        }
        shared->checked.notify_all();
        if (!answered) return;
        // Made here, not on the GUI thread: Qt's connection waits for the bus too.
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(address), kConnectionName);
        if (!connection.isConnected()) return;
        const std::lock_guard lock(shared->mutex);
        shared->connection = connection;
        if (shared->receiver == nullptr) return;  // it takes the connection as it is made
        QMetaObject::invokeMethod(
            shared->receiver,
            [receiver = shared->receiver, connection] { static_cast<SessionBus*>(receiver)->connected(connection); },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace

void keep_qt_off_a_silent_bus() {
    start_looking(false);
    {
        // A bus that answers, only slowly on a busy machine, keeps the screen reader's
        // bridge: it is waited for until a little after the start, never longer.
        std::unique_lock lock(shared_state()->mutex);
        shared_state()->checked.wait_until(lock, shared_state()->started + kAnswerBeforeTheFirstWindow,
                                           [] { return shared_state()->done; });
    }
    // libdbus reads the address at Qt's first use of the bus, which is still to come. Only
    // a value settled at start is swapped: no variable is added while threads run.
    if (!shared_state()->answered && std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void when_session_bus(QObject* context, std::function<void(const QDBusConnection&)> ready) {
    start_looking(false);
    QPointer<SessionBus>& end = gui_end();
    if (!end) end = new SessionBus(shared_state());
    end->wait(context, std::move(ready));
}

}  // namespace infusotto::qt
