// Windows-1252 to UTF-16, by the system, for the W API.

#include <gtest/gtest.h>

#include "app/win32/text.h"

namespace infusotto::win32 {
namespace {

struct Conversion {
    const char* bytes;
    const wchar_t* text;
};

// The two accented letters the windows use, the bytes where Windows-1252 differs from
// Latin-1, and the ASCII of captions with their "&".
constexpr Conversion kConversions[] = {
    {"", L""},
    {"&Black tea", L"&Black tea"},
    {"Il tuo infusotto \xE8 gi\xE0 al lavoro.", L"Il tuo infusotto \u00E8 gi\u00E0 al lavoro."},
    {"\x80", L"\u20AC"},
    {"\x85", L"\u2026"},
    {"\x93tea\x94", L"\u201Ctea\u201D"},
    {"\x9F\xFF", L"\u0178\u00FF"},
};

class FromCp1252 : public ::testing::TestWithParam<Conversion> {};

TEST_P(FromCp1252, GivesTheUnicodeCharacters) {
    const auto text = from_cp1252(GetParam().bytes);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, FromCp1252, ::testing::ValuesIn(kConversions));

TEST(FromCp1252Bytes, KeepsEmbeddedNulAndLength) {
    const std::string bytes("a\0\xE8", 3);
    const auto text = from_cp1252(bytes);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, std::wstring(L"a\0\u00E8", 3));
}

}  // namespace
}  // namespace infusotto::win32
