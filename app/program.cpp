/*
 * Puts together the constant description the forms runtime starts from: a row per window kind ties
 * it to a function that yields its definition and to its handlers. The rows hold only the
 * function's address, so building the description makes no definition.
 */
#include "app/program.h"

#include "windows/countdown/countdown.h"
#include "windows/selection/selection.h"

namespace infusotto {

namespace {

template <FormKind kind>
Status design_definition(WindowDefinition& out) {
    out = make_definition(design_layout(kind));
    return Status::Ok;
}

}  // namespace

const ProgramDescription& infusotto_program() {
    // Static because the description keeps only a span over these rows and is itself returned by
    // reference.
    static const KindDescription kinds[] = {
        {FormKind::Form1, &design_definition<FormKind::Form1>, form1_handlers()},
        {FormKind::Form2, &design_definition<FormKind::Form2>, form2_handlers()},
        {FormKind::Form3, &design_definition<FormKind::Form3>, form3_handlers()},
        {FormKind::Form4, &design_definition<FormKind::Form4>, form4_handlers()},
        {FormKind::Form5, &design_definition<FormKind::Form5>, form5_handlers()},
        {FormKind::Form6, &design_definition<FormKind::Form6>, form6_handlers()},
    };
    static const ProgramDescription program{
        .identity = {.title = "Infusotto", .executable = "Infusotto", .locale = 0x0410, .second_locale = 0x0409},
        .kinds = kinds,
        .startup = FormKind::Form1,
    };
    return program;
}

}  // namespace infusotto
