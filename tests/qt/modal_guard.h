#pragma once
// Fails the running Qt test at once when a modal box opens that the test did not ask for,
// and closes the box, so that a fault which opens one (a wrong focus pressing About, an
// error report) fails instead of waiting for a person for ever. And the way a test asks
// for one: when_modal.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace infusotto::testing {

class ModalGuard final : public QObject {
public:
    ModalGuard() : m_outer(s_current) {
        qApp->installEventFilter(this);
        s_current = this;
    }
    ~ModalGuard() override {
        s_current = m_outer;
        qApp->removeEventFilter(this);
    }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

    // The next box that opens is the test's own.
    void expect_one() { ++m_expected; }
    static ModalGuard* current() { return s_current; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || dialog == nullptr || !dialog->isModal()) return false;
        if (m_expected > 0) {
            --m_expected;
            return false;
        }
        auto* box = qobject_cast<QMessageBox*>(dialog);
        const QString text = box != nullptr ? box->text() : dialog->windowTitle();
        QTest::qFail(qPrintable(QStringLiteral("a modal box opened unasked: ") + text), __FILE__, __LINE__);
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }

private:
    inline static ModalGuard* s_current = nullptr;
    ModalGuard* m_outer;
    int m_expected = 0;
};

// Runs `inspect` on the modal box as soon as it is up; the box's exec() blocks meanwhile.
// A guard in place takes the box as asked for.
inline void when_modal(std::function<void(QMessageBox*)> inspect) {
    if (ModalGuard* guard = ModalGuard::current()) guard->expect_one();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, inspect] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            poll->deleteLater();
            poll->stop();
            inspect(box);
        }
    });
    poll->start(10);
}

}  // namespace infusotto::testing
