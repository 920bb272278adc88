#include "app/qt/desktop/notification.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QVariantMap>
#include <QWidget>
#include <utility>

#include "app/qt/desktop/session_bus.h"
#include "app/qt/desktop/x11_activation.h"

namespace infusotto::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = kService;
const QString kDefaultAction = QStringLiteral("default");
const QString kSoundEvent = QStringLiteral("complete");  // the freedesktop sound theme's
// A service slower than this to take the notice leaves the sound to the program.
constexpr int kSoundDecidedWithinMs = 1000;
// A Notify answered later than this is taken as lost.
constexpr int kCallTimeoutMs = 25000;
constexpr uchar kCritical = 2;  // the urgency that the desktops keep on screen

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

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

DesktopNotice::DesktopNotice(QIcon icon, QString action, std::function<void(QWidget*)> chosen)
    : m_icon(std::move(icon)), m_action(std::move(action)), m_chosen(std::move(chosen)) {
    m_sound_deadline.setSingleShot(true);
    m_sound_deadline.callOnTimeout(this, [this] { sound_decided(false); });
    when_session_bus(this, [this](const QDBusConnection& bus) {
        m_bus = bus;
        if (m_notifying) notify(bus);
    });
}

DesktopNotice::~DesktopNotice() {
    // A Notify still unanswered leaves its notice behind: its id is not known yet.
    if (m_id != 0) close(m_service, m_id);
}

void DesktopNotice::post(QWidget* window, const QString& summary, const QString& body,
                         std::function<void()> play_here) {
    if (window == nullptr) return;
    withdraw(m_window);
    m_window = window;
    window->installEventFilter(this);
    m_summary = summary;
    m_body = body;
    ++m_generation;
    m_play_here = std::move(play_here);
    m_plays_sound.reset();
    m_taken = false;
    m_played_here = false;
    m_sound_deadline.start(kSoundDecidedWithinMs);
    m_notifying = true;
    if (m_bus) notify(*m_bus);
}

void DesktopNotice::notify(const QDBusConnection& bus) {
    m_notifying = false;
    const int generation = m_generation;
    QVariantMap hints = {
        {QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()},
        {QStringLiteral("urgency"), QVariant::fromValue(kCritical)},
    };
    // Played here already, when the bus came too late: the service should not play it again.
    if (m_played_here) hints.insert(QStringLiteral("suppress-sound"), true);
    else hints.insert(QStringLiteral("sound-name"), kSoundEvent);
    if (!m_icon.isNull()) hints.insert(QStringLiteral("image-data"), QVariant::fromValue(image_data(m_icon)));
    QDBusMessage message = call(QStringLiteral("Notify"));
    // The desktop entry's name is also the icon's theme name. It stays until dealt with.
    message << QGuiApplication::applicationName() << 0u << QGuiApplication::desktopFileName() << m_summary << m_body
            << QStringList{kDefaultAction, m_action} << hints << 0;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(message, kCallTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        notified(generation, done->reply());
    });

    // Whether the service plays the notice's sound, or leaves it to us.
    auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities")), kSoundDecidedWithinMs), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (generation != m_generation) return;
        const QDBusMessage reply = done->reply();
        const QVariantList args = reply.arguments();
        m_plays_sound = reply.type() == QDBusMessage::ReplyMessage && args.size() == 1 &&
                        args[0].toStringList().contains(QStringLiteral("sound"));
        if (!*m_plays_sound) sound_decided(false);
        else if (m_taken) sound_decided(true);
    });
}

void DesktopNotice::notified(int generation, const QDBusMessage& reply) {
    const QVariantList args = reply.arguments();
    const uint id = reply.type() == QDBusMessage::ReplyMessage && args.size() == 1 ? args[0].toUInt() : 0;
    if (id == 0) {  // no service, or it failed: the program carries on
        if (generation == m_generation) sound_decided(false);
        return;
    }
    if (generation != m_generation) {  // replaced while the call was on its way
        close(reply.service(), id);
        return;
    }
    m_taken = true;  // the service has it, and plays its sound if it can
    if (m_plays_sound.value_or(false)) sound_decided(true);
    if (m_window.isNull()) {  // withdrawn (the window activated or gone) meanwhile
        close(reply.service(), id);
        return;
    }
    listen_to(reply.service());
    m_id = id;
    m_token.clear();
}

void DesktopNotice::sound_decided(bool service_plays) {
    m_sound_deadline.stop();
    std::function<void()> play_here = std::exchange(m_play_here, nullptr);
    if (!play_here || service_plays) return;
    m_played_here = true;
    play_here();
}

// Only the service that holds our notice is heard: the match rules name its unique name.
void DesktopNotice::listen_to(const QString& service) {
    if (service == m_service && !service.isEmpty()) return;
    static const struct {
        const char* member;
        const char* slot;
    } kSignals[] = {
        {"ActionInvoked", SLOT(action_invoked(uint,QString))},
        {"ActivationToken", SLOT(activation_token(uint,QString))},
        {"NotificationClosed", SLOT(notification_closed(uint,uint))},
    };
    for (const auto& s : kSignals) {
        if (!m_service.isEmpty()) m_bus->disconnect(m_service, kPath, kInterface, QString::fromLatin1(s.member), this, s.slot);
        m_bus->connect(service, kPath, kInterface, QString::fromLatin1(s.member), this, s.slot);
    }
    m_service = service;
}

void DesktopNotice::withdraw(const QWidget* window) {
    if (window == nullptr || window != m_window.data()) return;
    m_window->removeEventFilter(this);
    m_window = nullptr;
    m_notifying = false;
    if (m_id != 0) close(m_service, std::exchange(m_id, 0u));
}

void DesktopNotice::close(const QString& service, uint id) {
    if (!m_bus || service.isEmpty()) return;
    // Sent to the service that holds it; no answer is waited for.
    QDBusMessage message = QDBusMessage::createMethodCall(service, kPath, kInterface, QStringLiteral("CloseNotification"));
    message << id;
    message.setAutoStartService(false);
    m_bus->send(message);
}

bool DesktopNotice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched == m_window.data()) withdraw(m_window);
    return false;
}

void DesktopNotice::activation_token(uint id, const QString& token) {
    if (id != 0 && id == m_id) m_token = token;
}

void DesktopNotice::action_invoked(uint id, const QString& action) {
    if (id == 0 || id != m_id || action != kDefaultAction || m_window.isNull()) return;
    if (m_chosen) m_chosen(m_window);
    activate_on_request(m_window, m_token);
}

void DesktopNotice::notification_closed(uint id, uint) {
    if (id != 0 && id == m_id) m_id = 0;  // dismissed by the user: nothing left to withdraw
}

}  // namespace infusotto::qt
