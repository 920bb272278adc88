#include "program/infusotto.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "app/stored_form.h"
#include "program/stored_definitions.h"
#include "windows/countdown/countdown.h"
#include "windows/picture_ids.h"
#include "windows/selection/selection.h"

namespace infusotto {

#ifdef INFUSOTTO_TOOLKIT_ASSETS
// Built in from assets/ and Qt's translations (program/CMakeLists.txt).
extern const std::uint8_t kProgramIcon16[];
extern const std::size_t kProgramIcon16Size;
extern const std::uint8_t kProgramIcon32[];
extern const std::size_t kProgramIcon32Size;
extern const std::uint8_t kProgramCatalogue[];
extern const std::size_t kProgramCatalogueSize;
#endif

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


// What each picture shows, for assistive technologies: every window's background is the
// teapot photograph, and the selection window's image the cup.
constexpr PictureDescription kPictures[] = {
    {PictureAsset::BackgroundPhoto, "Teiera che versa il t\xE8 in una tazza"},
    {PictureAsset::CupPhoto, "Tazza di t\xE8"},
};

AppIdentity identity() {
    AppIdentity id{
        .title = "Infusotto",
        .locale = "it-IT",
        .folder_prefix = "infusotto",
        .window_class = "InfusottoForm",
        .notice_action = "Mostra",
    };
#ifdef INFUSOTTO_TOOLKIT_ASSETS
    static const std::span<const std::uint8_t> icons[] = {{kProgramIcon16, kProgramIcon16Size},
                                                          {kProgramIcon32, kProgramIcon32Size}};
    id.icon_png = icons;
    id.catalogue = {kProgramCatalogue, kProgramCatalogueSize};
#endif
    return id;
}

}  // namespace

const ProgramDescription& infusotto_program() {
    static const KindDescription kinds[] = {
        {Form1, name_of(Form1), &stored<Form1>, form1_handlers(), {}, {}, {}, stored_pictures(Form1)},
        // Each stage window marks a quarter of the brew on the taskbar entry.
        {Form2, name_of(Form2), &stored<Form2>, form2_handlers(), {}, 0.0, {}, stored_pictures(Form2)},
        {Form3, name_of(Form3), &stored<Form3>, form3_handlers(), {}, 0.25, {}, stored_pictures(Form3)},
        {Form4, name_of(Form4), &stored<Form4>, form4_handlers(), {}, 0.5, {}, stored_pictures(Form4)},
        {Form5, name_of(Form5), &stored<Form5>, form5_handlers(), {}, 0.75, {}, stored_pictures(Form5)},
        // The ready window is the one moment the user must not miss.
        {Form6, name_of(Form6), &stored<Form6>, form6_handlers(), "Il tuo tea \xE8 PRONTO!!!", 1.0,
         "Sono passati quattro minuti: togli il t\xE8 dall'acqua e premi Fine per chiudere.", stored_pictures(Form6)},
    };
    static_assert(std::extent_v<decltype(kinds)> == kFormKindCount, "one entry for each of the six kinds");
    static const ProgramDescription program{
        .identity = identity(),
        .kinds = kinds,
        .startup = Form1,
        .pictures = kPictures,
    };
    return program;
}

}  // namespace infusotto
