#pragma once
// What a program hands to the forms runtime at start: its identity, its window kinds in
// order (a kind is its index here), each with its name, where its definition comes from,
// its handlers and its pictures, the startup kind, and what each picture shows. The
// runtime's registry has one cell per kind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/definition.h"
#include "app/runtime.h"

namespace infusotto {

// Which events a control kind raises: a command button's Click, a timer's tick.
constexpr bool event_fits(ControlKind kind, Event event) {
    return (event == Event::Click && kind == ControlKind::CommandButton) ||
           (event == Event::Timer && kind == ControlKind::Timer);
}

// Where a kind's definition comes from each time the window loads. On failure `problem`
// says where and how, for the error report.
using DefinitionSource = Status (*)(WindowDefinition& out, std::string& problem);

struct KindDescription {
    FormKind kind;
    std::string_view name;  // the name its definition bears, and the error report quotes
    DefinitionSource definition;
    std::span<const HandlerBinding> handlers;
    // What the desktop is told each time Show makes this kind visible, for a window the
    // user must not miss (Windows-1252); empty for none.
    std::string_view announcement = {};
    // How far the program has got once Show makes this kind visible (0 to 1), shown on the
    // program's taskbar or dock entry; none leaves it as it is.
    std::optional<double> progress = {};
    // One sentence beside the announcement: what happened and what to do (Windows-1252);
    // empty for none.
    std::string_view announcement_body = {};
    // Which picture its definition holds where, which the stored form does not say: the
    // window's first, then each control's in definition order.
    std::span<const PictureId> pictures = {};
};

struct AppIdentity {
    std::string_view title;  // borne by the message box, the error report and the announcement
    // Each empty for the runtime's own: the system's locale, neutral names.
    std::string_view locale = {};         // BCP 47, as "it-IT": numbers, the system's own texts
    std::string_view folder_prefix = {};  // a private runtime folder's name starts so (ASCII)
    std::string_view window_class = {};   // where the system registers window classes by name (ASCII)
    std::string_view notice_action = {};  // the announcement's button that brings its window forward
    // The title bar's icon as PNG files, smallest first, and the toolkit's own texts in the
    // program's language, for the backends that take them rather than the module's resources.
    std::span<const std::span<const std::uint8_t>> icon_png = {};
    std::span<const std::uint8_t> catalogue = {};
};

// What one of the program's pictures shows, for assistive technologies (Windows-1252).
struct PictureDescription {
    PictureId picture;
    std::string_view shows;
};

struct ProgramDescription {
    AppIdentity identity;
    std::span<const KindDescription> kinds;  // kinds[i].kind is FormKind(i)
    FormKind startup;
    std::span<const PictureDescription> pictures = {};  // one for each picture its definitions name
};

}  // namespace infusotto
