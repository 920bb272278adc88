// A program on the Qt desktop backend, from main's arguments to its exit code: the session
// checks Qt needs before it starts, the application object, the runtime's run.

#include "app/qt/run.h"

#include <QApplication>

#include "app/core.h"
#include "app/qt/desktop/event_sound.h"
#include "app/qt/desktop/session.h"
#include "app/qt/desktop/session_bus.h"
#include "app/qt/icon_and_catalogue.h"
#include "app/qt/qt_backend.h"

namespace infusotto::qt {

int run_program(char** argv, const ProgramDescription& program, const DesktopIdentity& desktop) {
    Session session(program.identity);
    if (auto problem = session.problem()) return session.refuse(*problem);
    session.prepare();
    prepare_sound_environment();  // while this is the one thread
    look_for_session_bus();  // on a thread of its own, while Qt starts

    // The program takes no command line: Qt sees only the program's name.
    int qt_argc = 1;
    char* qt_argv[] = {argv[0], nullptr};
    QApplication application(qt_argc, qt_argv);
    session.started();
    QApplication::setApplicationName(QString::fromUtf8(program.identity.title.data(),
                                                       static_cast<qsizetype>(program.identity.title.size())));
    QApplication::setApplicationVersion(QString::fromUtf8(desktop.version));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktop.desktop_file));
    speak_program_language(program.identity);

    // Given to each window rather than set as the application's: an application icon goes to
    // the X server twice for every window, a window's own once.
    QtBackend backend({.window_icon = program_icon(program.identity),
                       .kinds = program.kinds,
                       .notice_action = program.identity.notice_action});
    FormsRuntime runtime(program, backend);
    keep_qt_off_a_silent_bus();
    return runtime.run();
}

}  // namespace infusotto::qt
