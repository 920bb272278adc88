#pragma once
// Fails the running Qt test at once when a modal box opens that the test did not ask for,
// and closes the box, so that a fault which opens one (a wrong focus pressing About, an
// error report) fails instead of waiting for a person for ever.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QtTest>

namespace infusotto::testing {

class ModalGuard final : public QObject {
public:
    ModalGuard() { qApp->installEventFilter(this); }
    ~ModalGuard() override { qApp->removeEventFilter(this); }
    ModalGuard(const ModalGuard&) = delete;
    ModalGuard& operator=(const ModalGuard&) = delete;

    // The next box that opens is the test's own.
    void expect_one() { ++m_expected; }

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
    int m_expected = 0;
};

}  // namespace infusotto::testing
