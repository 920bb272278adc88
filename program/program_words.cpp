// Prints this program's own words, one a line in UTF-8: its title, what each of its pictures
// shows, and each announcement with its body and action. The test that the runtime knows no program looks for them in app/.

#include <cstdio>
#include <string>
#include <string_view>

#include "program/infusotto.h"

namespace {

// Windows-1252 to UTF-8; the words are Latin-1 letters, which map one to one.
std::string utf8(std::string_view cp1252) {
    std::string out;
    for (char ch : cp1252) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

void say(std::string_view utf8_text) {
    if (!utf8_text.empty()) std::printf("%.*s\n", static_cast<int>(utf8_text.size()), utf8_text.data());
}

}  // namespace

int main() {
    const infusotto::ProgramDescription& program = infusotto::infusotto_program();
    say(program.identity.title);
    for (const infusotto::PictureDescription& p : program.pictures) say(utf8(p.shows));
    say(program.identity.notice_action);
    for (const infusotto::KindDescription& k : program.kinds) {
        say(utf8(k.announcement));
        say(utf8(k.announcement_body));
    }
    return 0;
}
