/*
 * Gives statuses and operations the words that the error report quotes, and carries out the two
 * steps most handlers need: take a window by its kind, then show or hide it. A failed step is
 * reported together with the operation it belongs to, and the status that comes back is the
 * handler's to return.
 */
#include "app/runtime.h"

namespace infusotto {

std::string_view describe(Status s) {
    switch (s) {
    case Status::Ok: return "Nessun errore";
    case Status::InvalidCall: return "Chiamata di routine o argomento non validi";
    case Status::OutOfMemory: return "Memoria esaurita";
    case Status::SystemError: return "Errore del sistema";
    case Status::InvalidFormat: return "Formato della definizione non valido";
    case Status::ControlNotFound: return "Controllo non trovato";
    case Status::Ended: return "Programma terminato";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler can warn when a new status has no text.
    return "Errore sconosciuto";
}

std::string_view name_of(Operation op) {
    switch (op) {
    case Operation::Create: return "Create";
    case Operation::Load: return "Load";
    case Operation::Show: return "Show";
    case Operation::Hide: return "Hide";
    case Operation::SetInterval: return "Set interval";
    case Operation::SetEnabled: return "Set enabled";
    case Operation::MessageBox: return "MsgBox";
    case Operation::Start: return "Start";
    }
    return "?";
}

Status show_kind(Forms& forms, FormKind kind) {
    Window* window = nullptr;
    // A failed take counts as Create, because the first take of a kind creates its instance.
    if (Status s = forms.registry().take(kind, window); !ok(s)) return forms.report(Operation::Create, s);
    if (Status s = forms.show(*window); !ok(s)) return forms.report(Operation::Show, s);
    return Status::Ok;
}

Status hide_kind(Forms& forms, FormKind kind) {
    Window* window = nullptr;
    if (Status s = forms.registry().take(kind, window); !ok(s)) return forms.report(Operation::Create, s);
    if (Status s = forms.hide(*window); !ok(s)) return forms.report(Operation::Hide, s);
    return Status::Ok;
}

}  // namespace infusotto
