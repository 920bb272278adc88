#pragma once
// On X11: a window activated at the request of another client that holds the user's
// attention (a notification service), with the activation token it passed on: the token
// is a startup id, which the window manager checks its focus-stealing rule against.
// Elsewhere, and with no token, it only asks Qt to activate the window.

#include <QString>

class QWidget;

namespace infusotto::qt {

// The window shown, raised and activated; token: the service's, empty for none.
void activate_on_request(QWidget* window, const QString& token);

// The X server time a startup id carries ("..._TIME<n>"), 0 for none.
unsigned long startup_id_time(const QString& id);

}  // namespace infusotto::qt
