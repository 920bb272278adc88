#include "program/infusotto.h"

#include <type_traits>

#include "app/stored_form.h"
#include "program/stored_definitions.h"
#include "windows/countdown/countdown.h"
#include "windows/selection/selection.h"

namespace infusotto {

namespace {

// Every load reads the kind's stored bytes afresh: nothing else describes a window at run time.
template <FormKind kind>
Status stored(WindowDefinition& out, std::string& problem) {
    if (auto trouble = read_definition(stored_definition(kind), out)) {
        problem = std::move(trouble->message);
        return Status::InvalidFormat;
    }
    return Status::Ok;
}

}  // namespace

const ProgramDescription& infusotto_program() {
    static const KindDescription kinds[] = {
        {Form1, "Form1", &stored<Form1>, form1_handlers()},
        // Each stage window marks a quarter of the brew on the taskbar entry.
        {Form2, "Form2", &stored<Form2>, form2_handlers(), {}, 0.0},
        {Form3, "Form3", &stored<Form3>, form3_handlers(), {}, 0.25},
        {Form4, "Form4", &stored<Form4>, form4_handlers(), {}, 0.5},
        {Form5, "Form5", &stored<Form5>, form5_handlers(), {}, 0.75},
        // The ready window is the one moment the user must not miss.
        {Form6, "Form6", &stored<Form6>, form6_handlers(), "Il tuo tea \xE8 PRONTO!!!", 1.0,
         "Sono passati quattro minuti: togli il t\xE8 dall'acqua e premi Fine per chiudere."},
    };
    static_assert(std::extent_v<decltype(kinds)> == kFormKindCount, "one entry for each of the six kinds");
    static const ProgramDescription program{
        .identity = {.title = "Infusotto"},
        .kinds = kinds,
        .startup = Form1,
    };
    return program;
}

}  // namespace infusotto
