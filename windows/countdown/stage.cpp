#include "windows/countdown/stage.h"

namespace infusotto {

Status start_stage(Forms& forms, Window& self, std::string_view timer) {
    if (Status s = forms.set_interval(self, timer, kStageMs); !ok(s)) return forms.report(Operation::SetInterval, s);
    if (Status s = forms.set_enabled(self, timer, true); !ok(s)) return forms.report(Operation::SetEnabled, s);
    return Status::Ok;
}

Status end_stage(Forms& forms, Window& self, std::string_view timer, FormKind next) {
    // Off before the show, so the next window's Form_Load finds this timer quiet.
    if (Status s = forms.set_enabled(self, timer, false); !ok(s)) return forms.report(Operation::SetEnabled, s);
    return show_kind(forms, next);
}

}  // namespace infusotto
