#include "app/runtime.h"

namespace infusotto {

Status show_kind(Forms& forms, FormKind kind) {
    Window* window = nullptr;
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
