// Another program on a Wayland desktop: a window that a person types into. It prints one
// JSON line when it has the keyboard, when it loses it, and for each key press it receives
// ({"ev": "key", "text": "a"}), so a test can tell where the keyboard went.
//
//     wlholder TITLE

#include <QApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QWidget>
#include <cstdio>

namespace {

void report(const QJsonObject& fields) {
    std::fputs(QJsonDocument(fields).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Holder final : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        report({{QStringLiteral("ev"), QStringLiteral("key")}, {QStringLiteral("text"), event->text()}});
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange)
            report({{QStringLiteral("ev"), isActiveWindow() ? QStringLiteral("active") : QStringLiteral("inactive")}});
        QWidget::changeEvent(event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Holder holder;
    holder.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Altro programma"));
    holder.resize(320, 200);
    holder.show();
    return QApplication::exec();
}
