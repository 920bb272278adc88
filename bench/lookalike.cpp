// The yardstick for the benchmark: the selection window as a hand-written Qt 6 Widgets
// program would make it (the background photo, the cup picture, seven push buttons of the
// same sizes with their captions wrapped, a text field, the same focus order), and the
// countdown chained with plain precise QTimers. Same places, same sizes; nothing of the
// program's runtime.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace {

class Window final : public QWidget {
public:
    Window(const QString& title, QRect client, const QPixmap& background) : m_background(background) {
        setWindowTitle(title);
        setGeometry(client);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_background);
    }

private:
    const QPixmap& m_background;
};

QPushButton* button(QWidget* parent, const char* text, QRect box) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setGeometry(box);
    return b;
}

}  // namespace

// lookalike [STAGE_MS]: a shorter stage for quick checks; 59,000 ms by default.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int stage_ms = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 59000;
    QApplication::setApplicationName(QStringLiteral("Lookalike"));
    const QPixmap background(QStringLiteral(":/background.jpg"), "JPEG");
    const QPixmap cup(QStringLiteral(":/cup.jpg"), "JPEG");

    // In the selection window's focus order; the first button has the focus.
    Window selection(QStringLiteral("Lookalike"), QRect(397, 45, 348, 413), background);
    QPushButton* start = button(&selection, "&Black tea", QRect(16, 72, 81, 33));
    (new QLineEdit(QStringLiteral("Che tipo di tea vuoi bere?"), &selection))->setGeometry(8, 8, 305, 33);
    button(&selection, "&Earl Grey\ntea", QRect(8, 144, 81, 33));
    button(&selection, "&Price of\nWales tea", QRect(128, 72, 81, 33));
    button(&selection, "&Green tea", QRect(120, 144, 81, 33));
    button(&selection, "&Fruit tea", QRect(232, 72, 81, 33));
    button(&selection, "&Breakfast\ntea", QRect(232, 144, 81, 33));
    button(&selection, "&About me...", QRect(112, 328, 241, 89));
    auto* cup_view = new QLabel(&selection);
    cup_view->setPixmap(cup);
    cup_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cup_view->setGeometry(0, 304, 110, 110);
    start->setFocus();

    // The countdown: each window, once shown, starts the 59 s timer that shows the next.
    const std::array<std::pair<QString, QRect>, 5> stages{{
        {QStringLiteral("lookalike stage 1"), QRect(382, 68, 352, 343)},
        {QStringLiteral("lookalike stage 2"), QRect(412, 60, 351, 343)},
        {QStringLiteral("lookalike stage 3"), QRect(397, 60, 350, 339)},
        {QStringLiteral("lookalike stage 4"), QRect(397, 68, 351, 343)},
        {QStringLiteral("lookalike ready"), QRect(397, 60, 351, 345)},
    }};
    std::array<std::unique_ptr<Window>, 5> windows;
    std::function<void(size_t)> show_stage = [&](size_t i) {
        windows[i] = std::make_unique<Window>(stages[i].first, stages[i].second, background);
        button(windows[i].get(), "&Nascondi questa finestra.\nIl tuo infusotto \u00E8 gi\u00E0 al lavoro.",
               QRect(24, 88, 305, 57));
        if (i + 1 == stages.size()) {
            QObject::connect(button(windows[i].get(), "&Fine", QRect(128, 200, 81, 33)), &QPushButton::clicked,
                             &app, &QApplication::quit);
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
