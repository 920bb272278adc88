// Hands the program description to the forms runtime on the Qt desktop backend.

#include <QApplication>

#include "app/core.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"
#include "app/qt/session.h"
#include "program/infusotto.h"

int main(int, char** argv) {
    infusotto::qt::Session session;
    if (auto problem = session.problem()) return infusotto::qt::Session::refuse(*problem);
    session.prepare();

    // The program takes no command line: Qt sees only the program's name.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    session.started();
    QApplication::setApplicationName(QStringLiteral("Infusotto"));
    QApplication::setApplicationVersion(QStringLiteral(INFUSOTTO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("it.infusotto.infusotto"));
    infusotto::qt::speak_italian();

    // Given to each window rather than set as the application's: an application icon goes to
    // the X server twice for every window, a window's own once.
    infusotto::qt::QtBackend backend({.window_icon = infusotto::qt::program_icon()});
    infusotto::FormsRuntime runtime(infusotto::infusotto_program(), backend);
    runtime.start();
    if (runtime.ended()) return runtime.exit_code();
    return QApplication::exec();
}
