// Build-time filter: writes each window kind's design layout in its stored byte form, as
// <dir>/Form1.bin ... Form6.bin and as one C++ source that builds them into the program, with
// the ids of their pictures; and
// the windows as a person sees them at the design density (captions, texts and boxes in
// pixels) as JSON, for the tests that look at the running program from outside.
//     write_definitions <dir> <source.cpp> <windows.json>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/runtime.h"
#include "app/stored_form.h"
#include "design/layouts.h"
#include "design/stored_form_writer.h"
#include "windows/kinds.h"

namespace {

using namespace infusotto;

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Written beside the output, then moved over it only where it differs: an output that
// stays the same keeps its time, so nothing built from it is built again.
bool write_file(const std::string& path, const std::string& contents) {
    if (read_file(path) == contents) return true;
    const std::string temporary = path + ".tmp";
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << contents;
    file.close();
    std::error_code error;
    if (file) std::filesystem::rename(temporary, path, error);
    if (!file || error) {
        std::fprintf(stderr, "write_definitions: cannot write %s\n", path.c_str());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::string array_of(std::string_view symbol, const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "constexpr std::uint8_t " + std::string(symbol) + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += i % 16 == 0 ? "\n    " : " ";
        out += "0x";
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
        out += ',';
    }
    return out + "\n};\n\n";
}

// A JSON string of Windows-1252 bytes, one \u00XX escape for each byte above ASCII: a
// reader decodes them as Latin-1 code points back to the bytes, then as Windows-1252.
std::string json_text(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b >= 0x7F) {
            out += "\\u00";
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        } else {
            out += ch;
        }
    }
    return out + '"';
}

// Built by appending: GCC 12 at -O2 and above takes `"literal" + std::string&&` (an insert
// at the front) for an overlapping memcpy and warns with -Wrestrict (GCC bug 105329).
std::string json_box(const Box& twips) {
    const Box px = to_pixels(twips);
    std::string out = "[";
    for (const int value : {px.left, px.top, px.width, px.height}) {
        if (out.size() > 1) out += ", ";
        out += std::to_string(value);
    }
    return out + "]";
}

std::string json_window(const WindowDefinition& def) {
    std::string out = "  ";
    out += json_text(def.name) + ": {\"caption\": " + json_text(def.caption) + ", \"client\": " +
           json_box(def.client) + ", \"controls\": {";
    bool first = true;
    for (const ControlDefinition& c : def.controls) {
        if (c.kind == ControlKind::Timer) continue;
        out += first ? "\n" : ",\n";
        first = false;
        out += "    ";
        out += json_text(c.name) + ": {\"kind\": " + json_text(name_of(c.kind)) +
               ", \"text\": " + json_text(c.kind == ControlKind::TextBox ? c.text : c.caption) +
               ", \"box\": " + json_box(c.box) + "}";
    }
    return out + "}}";
}

// The ids of a kind's pictures, which the stored form does not carry: its window's first,
// then its controls' in definition order.
std::string pictures_of(std::string_view symbol, const WindowLayout& layout) {
    auto id = [](PictureId p) { return "PictureId{" + std::to_string(static_cast<unsigned>(p)) + "}"; };
    std::string out = "constexpr PictureId " + std::string(symbol) + "[] = {" + id(layout.picture);
    for (const ControlLayout& c : layout.controls) out += ", " + id(c.picture);
    return out + "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_definitions <dir> <source.cpp> <windows.json>\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string arrays;
    std::string table;
    std::string picture_table;
    std::string windows;
    for (std::size_t i = 0; i < kFormKindCount; ++i) {
        const auto kind = static_cast<FormKind>(i);
        const std::string name(name_of(kind));
        std::vector<std::uint8_t> bytes;
        if (auto problem = write_definition(kind, bytes)) {
            std::fprintf(stderr, "write_definitions: %s\n", problem->c_str());
            return 1;
        }
        // Caught here, the build fails instead of the program at start.
        WindowDefinition back;
        if (auto problem = read_definition(bytes, back)) {
            std::fprintf(stderr, "write_definitions: %s does not read back: %s\n", name.c_str(), problem->message.c_str());
            return 1;
        }
        if (!write_file(dir + "/" + name + ".bin", std::string(bytes.begin(), bytes.end()))) return 1;
        arrays += array_of("k" + name, bytes);
        arrays += pictures_of("k" + name + "Pictures", design_layout(kind));
        windows += i == 0 ? "{\n" : ",\n";
        windows += json_window(back);
        table += i == 0 ? "k" : ", k";
        table += name;
        picture_table += i == 0 ? "k" : ", k";
        picture_table += name + "Pictures";
    }
    const std::string source =
        "// Written by tools/write_definitions from the design layouts; do not edit.\n"
        "#include \"program/stored_definitions.h\"\n\nnamespace infusotto {\n\nnamespace {\n\n" +
        arrays + "}  // namespace\n\nstd::span<const std::uint8_t> stored_definition(FormKind kind) {\n" +
        "    static constexpr std::span<const std::uint8_t> definitions[kFormKindCount] = {" + table + "};\n" +
        "    return definitions[index_of(kind)];\n}\n\n" +
        "std::span<const PictureId> stored_pictures(FormKind kind) {\n" +
        "    static constexpr std::span<const PictureId> pictures[kFormKindCount] = {" + picture_table + "};\n" +
        "    return pictures[index_of(kind)];\n}\n\n}  // namespace infusotto\n";
    return write_file(argv[2], source) && write_file(argv[3], windows + "\n}\n") ? 0 : 1;
}
