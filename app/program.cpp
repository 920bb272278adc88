#include "app/program.h"

#include "windows/countdown/countdown.h"
#include "windows/countdown/form2_layout.h"
#include "windows/countdown/form3_layout.h"
#include "windows/countdown/form4_layout.h"
#include "windows/countdown/form5_layout.h"
#include "windows/countdown/form6_layout.h"
#include "windows/selection/form1_layout.h"
#include "windows/selection/selection.h"

namespace infusotto {

namespace {

template <FormKind kind>
Status design_definition(WindowDefinition& out) {
    out = make_definition(design_layout(kind));
    return Status::Ok;
}

}  // namespace

const WindowLayout& design_layout(FormKind kind) {
    static constexpr const WindowLayout* layouts[kFormKindCount] = {
        &form1::kLayout, &form2::kLayout, &form3::kLayout, &form4::kLayout, &form5::kLayout, &form6::kLayout,
    };
    return *layouts[index_of(kind)];
}

const ProgramDescription& infusotto_program() {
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
