/*
 * Checks the conversions in core/utf.h. Any UTF-16 string, even one with a lone surrogate, must
 * round-trip and count as UTF-8. Each malformed UTF-8 byte becomes U+FFFD. The fake machine
 * decodes ANSI through code page 1252.
 */
#include "core/utf.h"

#include <gtest/gtest.h>

#include "fake_system.h"

namespace rs {
namespace {

TEST(Utf, EveryUtf16NameComesBackExactlyThroughUtf8) {
    // The lone surrogates must come back exactly, so the converter encodes them rather than
    // replacing them, and IsUtf8 accepts that output.
    const std::u16string names[] = {
        u"plain.exe",
        u"\u75c5\u6bd2\U0001F600.exe", // CJK and an emoji beyond the BMP
        u"b\u2019.vbs",
        u"\u00a0",
        u"e\u0301.txt",                // a combining mark
        std::u16string(1, u'\xD800') + u"lone high",
        u"lone low" + std::u16string(1, u'\xDC00'),
        std::u16string(300, u'x'),
    };
    for (const std::u16string& name : names) {
        const std::string utf8 = Utf16ToUtf8(name);
        EXPECT_TRUE(IsUtf8(utf8));
        EXPECT_EQ(Utf8ToUtf16(utf8), name);
    }
    // U+75C5 takes three bytes, and U+1F600, a surrogate pair in UTF-16, takes four.
    EXPECT_EQ(Utf16ToUtf8(u"\u75c5"), "\xE7\x97\x85");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf, BytesThatAreNotUtf8BecomeOneReplacementEach) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},         // an overlong zero
        {"\xE7\x97", u"\uFFFD\uFFFD"},         // cut short
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"", u""},
    };
    for (const auto& [bytes, wide] : cases) {
        EXPECT_EQ(Utf8ToUtf16(bytes), wide);
        // Every non-empty case is malformed, so IsUtf8 holds only for the empty string.
        EXPECT_EQ(IsUtf8(bytes), bytes.empty());
    }
}

TEST(Utf, TheFakeMachinesAnsiPageIs1252) {
    test::FakeSystem system;
    EXPECT_EQ(system.FromAnsi("b\x92.vbs"), "b\xE2\x80\x99.vbs");
    // 0xE9 becomes é (C3 A9), and 0x81, unassigned in 1252, becomes U+FFFD (EF BF BD).
    EXPECT_EQ(system.FromAnsi("\xE9\x81"), "\xC3\xA9\xEF\xBF\xBD");
}

} // namespace
} // namespace rs
