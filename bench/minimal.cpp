// The start-up yardstick: the selection window and nothing else, as a hand-written Qt 6
// Widgets program would make it for the same requirements: the background photo and the
// cup, seven push buttons and a text field in the same places and focus order, all in the
// design font (Liberation Sans at 11 px, fully hinted). No countdown, no runtime, no
// stored definitions: what the window itself costs.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace {

class Window final : public QWidget {
public:
    explicit Window(const QPixmap& background) : m_background(background) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Minimal"));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QPixmap background(QStringLiteral(":/background.jpg"), "JPEG");
    const QPixmap cup(QStringLiteral(":/cup.jpg"), "JPEG");

    Window selection(background);
    selection.setWindowTitle(QStringLiteral("Minimal"));
    selection.setFont(font);
    selection.setGeometry(397, 45, 348, 413);
    QPushButton* first = button(&selection, "&Black tea", QRect(16, 72, 81, 33));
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
    first->setFocus();

    selection.show();
    return QApplication::exec();
}
