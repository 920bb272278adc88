// Hands the program description to the forms runtime on the Qt desktop backend.

#include <QApplication>

#include "app/core.h"
#include "program/infusotto.h"
#include "app/qt/qt_backend.h"
#include "app/qt/text.h"

int main(int, char** argv) {
    // On a Wayland session a client cannot place its windows; XWayland lets them open
    // where their definitions say.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // The program takes no command line: Qt sees only the program's name.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    QApplication::setApplicationName(QStringLiteral("Infusotto"));
    QApplication::setApplicationVersion(QStringLiteral(INFUSOTTO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("it.infusotto.infusotto"));
    QApplication::setWindowIcon(infusotto::qt::program_icon());
    infusotto::qt::speak_italian();

    infusotto::qt::QtBackend backend;
    infusotto::FormsRuntime runtime(infusotto::infusotto_program(), backend);
    runtime.start();
    if (runtime.ended()) return runtime.exit_code();
    return QApplication::exec();
}
