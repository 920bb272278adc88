#pragma once
// The session bus, reached without the GUI thread ever waiting for it: a thread of its own
// sees that the bus completes the login and answers a first call, and only then makes the
// program's connection. A bus that stalls gets no connection, and nothing waits for it.

#include <QDBusConnection>
#include <functional>

class QObject;

namespace infusotto::qt {

// Starts looking for the bus, once, and settles its address in the environment; call it
// while the program has one thread, before the application object exists, so that the
// answer is in by the first window. Later calls do nothing.
void look_for_session_bus();

// Just before the first window is built (which makes Qt's accessibility bridge, a user of
// the session bus on the GUI thread): a bus that has not answered yet is hidden from Qt's
// own users, so that none of them waits for it. The program's connection still comes if
// the bus answers later.
void keep_qt_off_a_silent_bus();

// Calls ready on the GUI thread once the program's connection is made (at once, queued,
// if it is already); never when there is no bus or it does not answer. Nothing is called
// once context is gone.
void when_session_bus(QObject* context, std::function<void(const QDBusConnection&)> ready);

}  // namespace infusotto::qt
