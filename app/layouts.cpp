/*
 * Gathers the constant layouts from the separate window headers into one table, so that a caller
 * can reach each by its FormKind.
 */
#include "app/definition.h"
#include "app/layouts.h"
#include "windows/countdown/form2_layout.h"
#include "windows/countdown/form3_layout.h"
#include "windows/countdown/form4_layout.h"
#include "windows/countdown/form5_layout.h"
#include "windows/countdown/form6_layout.h"
#include "windows/selection/form1_layout.h"

namespace infusotto {

const WindowLayout& design_layout(FormKind kind) {
    static constexpr const WindowLayout* layouts[kFormKindCount] = {
        &form1::kLayout, &form2::kLayout, &form3::kLayout, &form4::kLayout, &form5::kLayout, &form6::kLayout,
    };
    // Picks by position alone, so the rows must follow index_of's numbering.
    return *layouts[index_of(kind)];
}

}  // namespace infusotto
