#include "app/qt/notification.h"

#include <canberra.h>
#include <dlfcn.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QVariantMap>
#include <QWidget>
#include <utility>

namespace infusotto::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = kService;
const QString kDefaultAction = QStringLiteral("default");
constexpr char kSoundEvent[] = "complete";  // the freedesktop sound theme's
// A service that takes longer than this is taken as absent. It also bounds the wait at
// the program's end.
constexpr int kCallTimeoutMs = 3000;

// The icon as the notification protocol's image-data hint (iiibiiay): unpremultiplied RGBA.
QDBusArgument image_data(const QIcon& icon) {
    QSize largest(32, 32);
    for (const QSize& size : icon.availableSizes())
        if (size.width() > largest.width()) largest = size;
    // At its own pixels, whatever the display's scale.
    const QImage image = icon.pixmap(largest, 1.0).toImage().convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return argument;
}

// libcanberra and the sound libraries under it are loaded at the one moment a sound is
// played, not at every start: seven libraries bound at load time cost the first window
// milliseconds. Looked up in the global scope, where a library preloaded before it comes
// first.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) change_props = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;

    static const Canberra* get() {
        static const Canberra loaded = [] {
            Canberra c;
            if (dlopen("libcanberra.so.0", RTLD_NOW | RTLD_GLOBAL) == nullptr) return c;
            c.create = reinterpret_cast<decltype(create)>(dlsym(RTLD_DEFAULT, "ca_context_create"));
            c.change_props = reinterpret_cast<decltype(change_props)>(dlsym(RTLD_DEFAULT, "ca_context_change_props"));
            c.play = reinterpret_cast<decltype(play)>(dlsym(RTLD_DEFAULT, "ca_context_play"));
            c.destroy = reinterpret_cast<decltype(destroy)>(dlsym(RTLD_DEFAULT, "ca_context_destroy"));
            return c;
        }();
        const bool whole = loaded.create && loaded.change_props && loaded.play && loaded.destroy;
        return whole ? &loaded : nullptr;
    }
};

}  // namespace

DesktopNotice::DesktopNotice(QIcon icon) : m_icon(std::move(icon)) {}

DesktopNotice::~DesktopNotice() {
    // Answers still to come decide what there is to close; each wait ends at the timeout.
    for (auto& [generation, call] : m_notifying) {
        call.waitForFinished();
        const QDBusPendingReply<uint> reply = call;
        if (reply.isValid() && reply.value() != 0) close(reply.value());
    }
    if (m_id != 0) close(m_id);
    for (QDBusPendingCall& call : m_closing) call.waitForFinished();
    if (m_sound != nullptr) Canberra::get()->destroy(m_sound);
}

void DesktopNotice::post(QWidget* window, const QString& summary) {
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected() || window == nullptr) return;  // no session bus: nobody to tell
    withdraw(m_window);
    m_window = window;
    window->installEventFilter(this);
    const int generation = ++m_generation;

    if (!m_subscribed) {
        // From any sender: naming the service would make Qt ask the bus for its owner and wait.
        m_subscribed = connection.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                          SLOT(action_invoked(uint, QString))) &&
                       connection.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                          SLOT(notification_closed(uint, uint)));
    }

    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints = {
        {QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
        {QStringLiteral("sound-name"), QString::fromLatin1(kSoundEvent)},
    };
    if (!m_icon.isNull()) hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image_data(m_icon)));
    // The desktop entry's name is also the icon's theme name.
    notify << QGuiApplication::applicationName() << 0u << QGuiApplication::desktopFileName() << summary << QString()
           << QStringList{kDefaultAction, QStringLiteral("Mostra")} << hints << -1;
    const QDBusPendingCall call = connection.asyncCall(notify, kCallTimeoutMs);
    m_notifying.emplace(generation, call);
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        notified(generation, *done);
    });

    // The sound goes with the notice; a service that does not play it leaves it to us.
    const QDBusMessage capabilities =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* asked = new QDBusPendingCallWatcher(connection.asyncCall(capabilities, kCallTimeoutMs), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, summary](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> reply = *done;
        if (reply.isValid() && !reply.value().contains(QStringLiteral("sound"))) play_sound(summary);
    });
}

void DesktopNotice::notified(int generation, const QDBusPendingCall& call) {
    if (m_notifying.erase(generation) == 0) return;  // answered already, at the end
    const QDBusPendingReply<uint> reply = call;
    if (!reply.isValid() || reply.value() == 0) return;  // no service: the program carries on
    // Withdrawn or replaced while the call was on its way.
    if (generation != m_generation || m_window.isNull()) {
        close(reply.value());
        return;
    }
    m_id = reply.value();
}

void DesktopNotice::withdraw(const QWidget* window) {
    if (window == nullptr || window != m_window.data()) return;
    m_window->removeEventFilter(this);
    m_window = nullptr;
    if (m_id != 0) close(std::exchange(m_id, 0u));
}

void DesktopNotice::close(uint id) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    message << id;
    m_closing.push_back(QDBusConnection::sessionBus().asyncCall(message, kCallTimeoutMs));
    // Only the last few are kept for the end; the rest are long answered.
    std::erase_if(m_closing, [](const QDBusPendingCall& c) { return c.isFinished(); });
}

bool DesktopNotice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched == m_window.data()) withdraw(m_window);
    return false;
}

void DesktopNotice::action_invoked(uint id, const QString& action) {
    if (id == 0 || id != m_id || action != kDefaultAction || m_window.isNull()) return;
    QWidget* window = m_window;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void DesktopNotice::notification_closed(uint id, uint) {
    if (id != 0 && id == m_id) m_id = 0;  // dismissed by the user: nothing left to withdraw
}

// Once per announcement, through the freedesktop sound theme; failure is silence.
void DesktopNotice::play_sound(const QString& summary) {
    const Canberra* canberra = Canberra::get();
    if (canberra == nullptr) return;
    if (m_sound == nullptr) {
        if (canberra->create(&m_sound) != CA_SUCCESS) {
            m_sound = nullptr;
            return;
        }
        const QByteArray name = QGuiApplication::applicationName().toUtf8();
        const QByteArray entry = QGuiApplication::desktopFileName().toUtf8();
        canberra->change_props(m_sound, CA_PROP_APPLICATION_NAME, name.constData(), CA_PROP_APPLICATION_ID,
                               entry.constData(), CA_PROP_APPLICATION_ICON_NAME, entry.constData(), nullptr);
    }
    const QByteArray description = summary.toUtf8();
    canberra->play(m_sound, 0, CA_PROP_EVENT_ID, kSoundEvent, CA_PROP_EVENT_DESCRIPTION, description.constData(),
                   nullptr);
}

}  // namespace infusotto::qt
