/*
 * Looks up a window kind's constant layout table and expands such a table into a definition with
 * its own copies of the names, captions and picture bytes.
 */
#include "design/layouts.h"

#include "windows/countdown/form2_layout.h"
#include "windows/countdown/form3_layout.h"
#include "windows/countdown/form4_layout.h"
#include "windows/countdown/form5_layout.h"
#include "windows/countdown/form6_layout.h"
#include "windows/selection/form1_layout.h"

namespace infusotto {

const WindowLayout& design_layout(FormKind kind) {
    // Entries must stand in index_of order; one left out would leave a null pointer at the end.
    static constexpr const WindowLayout* layouts[kFormKindCount] = {
        &form1::kLayout, &form2::kLayout, &form3::kLayout, &form4::kLayout, &form5::kLayout, &form6::kLayout,
    };
    return *layouts[index_of(kind)];
}

WindowDefinition make_definition(const WindowLayout& layout) {
    // An id without a photograph gives an empty span, hence an empty picture.
    auto picture = [](PictureId id) {
        auto bytes = picture_bytes(id);
        return Picture(bytes.begin(), bytes.end());
    };
    WindowDefinition def{
        .name = std::string(layout.name),
        .caption = std::string(layout.caption),
        .back_color = layout.back_color,
        .picture = picture(layout.picture),
        .picture_shows = {},
        .client = layout.client,
        .controls = {},
    };
    // Ids count table rows from 1, so the third row gets 3 and reordering rows renumbers controls;
    // a 256th would wrap to 0.
    std::uint8_t id = 0;
    for (const ControlLayout& c : layout.controls) {
        ControlDefinition control;
        control.id = ++id;
        control.name = std::string(c.name);
        control.kind = c.kind;
        // The table has one caption column; for a text box it fills the text instead.
        if (c.kind == ControlKind::TextBox)
            control.text = std::string(c.caption);
        else
            control.caption = std::string(c.caption);
        control.box = c.box;
        control.tab_index = c.tab_index;
        control.picture = picture(c.picture);
        control.enabled = c.enabled;
        control.interval = c.interval;
        def.controls.push_back(std::move(control));
    }
    return def;
}

}  // namespace infusotto
