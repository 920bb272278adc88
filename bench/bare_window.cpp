// The yardstick for the benchmark: the least a Qt 6 Widgets program does to show what the
// selection window shows (a 350 x 343 JPEG as background, seven push buttons, a text
// field) and to run the same countdown with plain precise QTimers. Same places, same
// sizes; nothing of the program's runtime.

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace {

class Window final : public QWidget {
public:
    Window(const QString& title, QRect client, const QImage& background) : m_background(background) {
        setWindowTitle(title);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(client);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.drawImage(QPoint(0, 0), m_background);
    }

private:
    const QImage& m_background;
};

QPushButton* button(QWidget* parent, const QString& text, QRect box) {
    auto* b = new QPushButton(text, parent);
    b->setGeometry(box);
    return b;
}

constexpr int stage_ms = 59000;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bare"));
    const QImage background(QStringLiteral(":/background.jpg"));

    Window selection(QStringLiteral("Bare Qt window"), QRect(397, 45, 348, 413), background);
    (new QLineEdit(QStringLiteral("Che tipo di tea vuoi bere?"), &selection))->setGeometry(8, 8, 305, 33);
    QPushButton* start = button(&selection, QStringLiteral("&Black tea"), QRect(16, 72, 81, 33));
    button(&selection, QStringLiteral("&Price of Wales tea"), QRect(128, 72, 81, 33));
    button(&selection, QStringLiteral("&Fruit tea"), QRect(232, 72, 81, 33));
    button(&selection, QStringLiteral("&Earl Grey tea"), QRect(8, 144, 81, 33));
    button(&selection, QStringLiteral("&Green tea"), QRect(120, 144, 81, 33));
    button(&selection, QStringLiteral("&Breakfast tea"), QRect(232, 144, 81, 33));
    button(&selection, QStringLiteral("&About me..."), QRect(112, 328, 241, 89));

    // The countdown: each window, once shown, starts the 59 s timer that shows the next.
    const std::array<std::pair<QString, QRect>, 5> stages{{
        {QStringLiteral("bare stage 1"), QRect(382, 68, 352, 343)},
        {QStringLiteral("bare stage 2"), QRect(412, 60, 351, 343)},
        {QStringLiteral("bare stage 3"), QRect(397, 60, 350, 339)},
        {QStringLiteral("bare stage 4"), QRect(397, 68, 351, 343)},
        {QStringLiteral("bare ready"), QRect(397, 60, 351, 345)},
    }};
    std::array<std::unique_ptr<Window>, 5> windows;
    std::function<void(size_t)> show_stage = [&](size_t i) {
        windows[i] = std::make_unique<Window>(stages[i].first, stages[i].second, background);
        if (i + 1 == stages.size()) {
            QObject::connect(button(windows[i].get(), QStringLiteral("&Fine"), QRect(128, 200, 81, 33)),
                             &QPushButton::clicked, &app, &QApplication::quit);
        } else {
            QTimer::singleShot(stage_ms, Qt::PreciseTimer, &app, [&show_stage, i] { show_stage(i + 1); });
        }
        windows[i]->show();
    };
    QObject::connect(start, &QPushButton::clicked, &app, [&] {
        if (!windows[0]) show_stage(0);
    });

    selection.show();
    return QApplication::exec();
}
