#include "program/infusotto.h"

#include "app/stored_definitions.h"
#include "app/stored_form.h"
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
        {FormKind::Form1, &stored<FormKind::Form1>, form1_handlers()},
        {FormKind::Form2, &stored<FormKind::Form2>, form2_handlers()},
        {FormKind::Form3, &stored<FormKind::Form3>, form3_handlers()},
        {FormKind::Form4, &stored<FormKind::Form4>, form4_handlers()},
        {FormKind::Form5, &stored<FormKind::Form5>, form5_handlers()},
        // The ready window is the one moment the user must not miss.
        {FormKind::Form6, &stored<FormKind::Form6>, form6_handlers(), "Il tuo tea \xE8 PRONTO!!!"},
    };
    static const ProgramDescription program{
        .identity = {.title = "Infusotto"},
        .kinds = kinds,
        .startup = FormKind::Form1,
    };
    return program;
}

}  // namespace infusotto
