#include "app/qt/qt_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <cmath>

#include "app/qt/boot_timer.h"
#include "app/qt/desktop/appearance.h"
#include "app/qt/desktop/box_owner.h"
#include "app/qt/desktop/caret.h"
#include "app/qt/desktop/launcher_entry.h"
#include "app/qt/desktop/notification.h"
#include "app/qt/desktop/portal_settings.h"
#include "app/qt/desktop/session_bus.h"
#include "app/qt/desktop/x11_attention.h"
#include "app/qt/desktop/x11_front.h"
#include "app/qt/style.h"
#include "app/qt/text.h"
#include "app/qt/widgets.h"

namespace infusotto::qt {

namespace {

// Qt's own scaling takes these design pixels to the display's.
QRect pixel_box(const Box& twips) {
    const Box box = to_pixels(twips);
    return {box.left, box.top, box.width, box.height};
}

QColor from_bgr(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace

QtBackend::QtBackend(Options options)
    : m_options(options),
      m_appearance(std::make_unique<Appearance>()),
      m_sound_settings(std::make_unique<PortalSettings>()) {
    // The core ends the program, once no window is on screen and no timer counts: a
    // hidden stage that still counts keeps it running.
    QApplication::setQuitOnLastWindowClosed(false);
    use_runtime_style();
    // The desktop's switch for event sounds, read from the portal long before a sound is due.
    follow_event_sounds(*m_sound_settings, [this](bool on) { m_sound.set_portal_event_sounds(on); });
}

QtBackend::~QtBackend() {
    m_timers.clear();
    m_windows.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* QtBackend::window(FormKind kind) const {
    auto it = m_windows.find(kind);
    return it == m_windows.end() ? nullptr : it->second.widget.get();
}

std::optional<QPixmap> QtBackend::picture(const Picture& jpeg) {
    if (jpeg.empty()) return QPixmap();
    QByteArray key(reinterpret_cast<const char*>(jpeg.data()), static_cast<qsizetype>(jpeg.size()));
    if (auto it = m_pictures.find(key); it != m_pictures.end()) return it->second;
    // Pictures are JPEG by definition: no format detection, no other decoder tried.
    QBuffer buffer(&key);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    buffer.close();
    if (image.isNull()) return std::nullopt;
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(1.0);  // a density stored in the file plays no part
    return m_pictures.emplace(std::move(key), std::move(pixmap)).first->second;
}

Status QtBackend::create_window(FormKind kind, const WindowDefinition& def,
                                std::span<const std::size_t> focus_order) {
    m_windows[kind] = {def, {focus_order.begin(), focus_order.end()}, nullptr};
    return Status::Ok;
}

Status QtBackend::build(FormKind kind, Loaded& loaded) {
    const WindowDefinition& def = loaded.def;
    const auto background = picture(def.picture);
    if (!background) return Status::SystemError;

    std::optional<QColor> back_color;
    if (def.back_color) back_color = from_bgr(*def.back_color);
    std::unique_ptr<FormWidget, LaterDeleter> form(new FormWidget(back_color, [this, kind] {
        if (m_sink != nullptr) m_sink->on_close_box(kind);
    }));
    const QString caption = from_cp1252(def.caption);
    form->setWindowTitle(caption);
    form->setWindowIconText(caption);  // what a task bar names it by; Qt leaves it empty
    if (!m_options.window_icon.isNull()) form->setWindowIcon(m_options.window_icon);
    form->place(pixel_box(def.client));
    if (!background->isNull()) {
        // Beneath the controls, cut off by the client area, anchored at its top-left.
        auto* view = new PictureView(*background, from_cp1252(def.picture_shows), form.get());
        view->setGeometry(QRect(QPoint(0, 0), background->deviceIndependentSize().toSize()));
    }

    std::vector<QWidget*> widgets(def.controls.size(), nullptr);
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        if (def.controls[i].kind == ControlKind::Timer) continue;  // never drawn; armed by the core
        widgets[i] = make_control(kind, i, def.controls[i], form.get());
        if (widgets[i] == nullptr) return Status::SystemError;
        widgets[i]->setGeometry(pixel_box(def.controls[i].box));
    }
    const std::vector<std::size_t>& focus_order = loaded.focus_order;
    for (std::size_t n = 1; n < focus_order.size(); ++n)
        QWidget::setTabOrder(widgets[focus_order[n - 1]], widgets[focus_order[n]]);
    if (!focus_order.empty()) widgets[focus_order.front()]->setFocus(Qt::OtherFocusReason);

    loaded.widget = std::move(form);
    return Status::Ok;
}

// A drawn control on its window; none where its picture does not decode.
QWidget* QtBackend::make_control(FormKind kind, std::size_t index, const ControlDefinition& c, QWidget* form) {
    switch (c.kind) {
    case ControlKind::CommandButton: {
        auto* button = new WrappingButton(from_cp1252(c.caption), form);
        QObject::connect(button, &QPushButton::clicked, button, [this, kind, index, button] {
            const BoxOwner::Clicked clicked(button);
            if (m_sink != nullptr) m_sink->on_click(kind, index);
        });
        return button;
    }
    case ControlKind::TextBox: {
        const QString text = from_cp1252(c.text);
        auto* field = new QLineEdit(text, form);
        field->setAccessibleName(text);  // named by the text it starts with
        stop_blinking_when_idle(field, m_options.caret_blink_timeout);
        return field;
    }
    case ControlKind::Label: {
        const QString text = from_cp1252(c.caption);
        auto* label = new QLabel(text, form);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(true);  // an opaque label, as labels are by default
        label->setFocusPolicy(Qt::NoFocus);
        // A screen reader reads a window's description as the window opens: what its
        // labels say, which no focus ever reaches.
        const QString described = form->accessibleDescription();
        form->setAccessibleDescription(described.isEmpty() ? text : described + u'\n' + text);
        return label;
    }
    case ControlKind::Image: {
        const auto image = picture(c.picture);
        if (!image) return nullptr;
        return new PictureView(*image, from_cp1252(c.picture_shows), form);
    }
    case ControlKind::Timer:
        break;
    }
    return nullptr;
}

void QtBackend::destroy_window(FormKind kind) {
    auto it = m_windows.find(kind);
    if (it == m_windows.end()) return;
    if (m_notice) m_notice->withdraw(it->second.widget.get());  // it would point at nothing
    if (it->second.widget) it->second.widget->hide();
    m_key_guard.closed(kind);
    m_windows.erase(it);
}

Status QtBackend::show_window(FormKind kind) {
    auto it = m_windows.find(kind);
    if (it == m_windows.end()) return Status::InvalidCall;
    if (!it->second.widget) {
        if (Status s = build(kind, it->second); !ok(s)) return s;
    }
    QWidget* form = it->second.widget.get();
    // The keyboard focus is taken only from ourselves: while another application is
    // active the window opens on top without the keyboard, asking for no attention: in
    // front, it has it. The first window of all opens as a launched program's does, as
    // the desktop decides. A window of ours that has the keyboard only as the compositor
    // handed it over does not count: the user is still typing elsewhere.
    const bool active = !m_key_guard.opens_behind(QApplication::activeWindow());
    const bool quiet = !active && m_shown_any;
    m_shown_any = true;
    form->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (quiet) show_without_attention(form);
    form->show();
    form->raise();
    if (active) form->activateWindow();
    m_key_guard.opened(kind, form, quiet);  // the compositor may give it the keyboard all the same
    if (quiet) raise_without_focus(form);
    return Status::Ok;
}

// While the program is the active one, the window in front and the sound are enough.
void QtBackend::announce(FormKind kind, std::string_view summary) {
    QWidget* form = window(kind);
    if (form == nullptr) return;
    const QString said = from_cp1252(summary);
    if (!m_key_guard.opens_behind(QApplication::activeWindow())) {
        m_sound.play("complete", said);
        return;
    }
    launcher_entry().mark_urgent(form);  // until it is activated
    if (!m_notice)
        m_notice = std::make_unique<DesktopNotice>(
            m_options.window_icon,
            QString::fromUtf8(m_options.notice_action.data(), static_cast<qsizetype>(m_options.notice_action.size())),
            [this](QWidget* chosen) { m_key_guard.chosen(chosen); });
    const std::size_t index = index_of(kind);
    const std::string_view body = index < m_options.kinds.size() ? m_options.kinds[index].announcement_body : "";
    // The program plays the sound itself unless a service that plays sounds took the notice.
    m_notice->post(form, said, from_cp1252(body), [this, said] { m_sound.play("complete", said); });
}

void QtBackend::show_progress(std::optional<double> fraction) {
    if (fraction) {
        launcher_entry().show_progress(*fraction);
    } else if (m_launcher_entry) {
        m_launcher_entry->clear();
    }
}

// Qt's Wayland platform has no bell of its own: there the sound theme's rings.
KeyGuard::Options QtBackend::key_options() {
    KeyGuard::Options keys = m_options.keys;
    if (!keys.bell && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        keys.bell = [this] { m_sound.play("bell-window-system", QString()); };
    return keys;
}

// Made at the first progress or announcement; it speaks once the session bus has answered.
LauncherEntry& QtBackend::launcher_entry() {
    if (!m_launcher_entry) {
        m_launcher_entry = std::make_unique<LauncherEntry>();
        LauncherEntry* entry = m_launcher_entry.get();
        when_session_bus(entry, [entry](const QDBusConnection& bus) { entry->connected(bus); });
    }
    return *m_launcher_entry;
}

Status QtBackend::hide_window(FormKind kind) {
    auto it = m_windows.find(kind);
    if (it == m_windows.end()) return Status::InvalidCall;
    if (!it->second.widget) return build(kind, it->second);  // built hidden
    it->second.widget->hide();
    m_key_guard.closed(kind);
    return Status::Ok;
}

Status QtBackend::arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) {
    auto& timer = m_timers[{kind, control}];
    if (!timer) {
        timer.reset(new BootTimer([this, kind, control] {
            if (m_sink != nullptr) m_sink->on_tick(kind, control);
        }));
    }
    if (!timer->valid() || !timer->arm(ms)) return Status::SystemError;
    return Status::Ok;
}

void QtBackend::disarm_timer(FormKind kind, std::size_t control) {
    if (auto it = m_timers.find({kind, control}); it != m_timers.end()) it->second->disarm();
}

namespace {

// The style makes new icons for the standard buttons at every box, and each new icon
// draws its pixmaps afresh into Qt's pixmap cache, so every box cost some 4 kB until the
// cache was full. The icons the first box got serve all later ones. They are never freed:
// they outlive every box, and a pixmap may not go after the application.
void reuse_button_icons(QMessageBox& box) {
    static auto* const icons = new std::map<QMessageBox::StandardButton, QIcon>;
    for (QAbstractButton* button : box.buttons()) {
        if (button->icon().isNull()) continue;  // none where the desktop's dialogs have none
        const auto [known, first] = icons->try_emplace(box.standardButton(button), button->icon());
        if (!first) button->setIcon(known->second);
    }
}

}  // namespace

Status QtBackend::message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                              MessageBoxAnswer& answer) {
    const BoxOwner owner;
    // Held by its window, which may go while the box waits: that closes the box, unanswered.
    QPointer<OneLineMessageBox> guard = new OneLineMessageBox(QMessageBox::NoIcon, from_cp1252(title), from_cp1252(text),
                                                              QMessageBox::NoButton, owner.window());
    OneLineMessageBox& box = *guard;
    // A dialog's frame: a title and a close box, nothing to minimise or maximise.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!m_options.window_icon.isNull()) box.setWindowIcon(m_options.window_icon);
    box.setFont(design_font());
    box.setWindowModality(Qt::ApplicationModal);
    if (style == MessageBoxStyle::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    reuse_button_icons(box);
    const int pressed = box.exec();
    delete guard.data();
    answer = pressed == QMessageBox::Ok ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    return Status::Ok;
}

void QtBackend::error_report(std::string_view text, std::string_view title) {
    QMessageBox box(QMessageBox::Critical, from_cp1252(title), from_cp1252(text), QMessageBox::Ok);
    if (!m_options.window_icon.isNull()) box.setWindowIcon(m_options.window_icon);
    box.setFont(design_font());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void QtBackend::quit(int exit_code) {
    m_quit_code = exit_code;
    // Outside an event loop there is nothing to leave, and an exit() now would end the
    // next loop at once.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exit_code);
}

std::optional<int> QtBackend::run() { return QApplication::exec(); }

}  // namespace infusotto::qt
