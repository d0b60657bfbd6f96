#include <gtest/gtest.h>

#include "dumper/resources/text.h"
#include "resources_test_util.h"

namespace binspy {
namespace {

struct EscapeCase {
    std::u16string in;
    std::string want;
};

TEST(ResourceEscape, Utf16CharactersByRule) {
    const EscapeCase cases[] = {
        {u"plain text 0-9 ~", "plain text 0-9 ~"},
        {u"\b\t\n\v\f\r", "\\b\\t\\n\\v\\f\\r"},
        {u"say \"hi\" it's", "say \\\"hi\\\" it\\'s"},
        {u"back\\slash", "back\\slash"},                     // not doubled
        {u"caf\u00E9", "caf\\xE9"},                           // at least two hex digits
        {u"\u0001\u007F", "\\x01\\x7F"},                       // control characters and DEL
        {u"\u20AC", "\\x20AC"},                                // wider characters keep their digits
        {u"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escape_utf16(c.in), c.want) << utf8(c.in);
}

TEST(ResourceEscape, EightBitCharactersUseFourDigits) {
    EXPECT_EQ(escape_8bit("caf\xE9\r\n"), "caf\\x00E9\\r\\n");
    EXPECT_EQ(escape_8bit("\x01'\""), "\\x0001\\'\\\"");
}

TEST(ResourceEscape, LongStringsAreCutAtTheLimit) {
    std::u16string plain(5000, u'a');
    EXPECT_EQ(escape_utf16(plain), std::string(kEscapeLimit, 'a'));
    // An escape that would cross the limit is left out whole, never split.
    std::u16string tail(kEscapeLimit - 1, u'a');
    tail += u'\t';
    EXPECT_EQ(escape_utf16(tail), std::string(kEscapeLimit - 1, 'a'));
    std::string eight(kEscapeLimit - 3, 'b');
    eight += '\xE9';
    EXPECT_EQ(escape_8bit(eight), std::string(kEscapeLimit - 3, 'b'));
}

TEST(ResourceText, Utf8FromUtf16) {
    EXPECT_EQ(utf8(u"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");  // a surrogate pair
    std::u16string lone = u"x";
    lone += char16_t(0xD800);
    EXPECT_EQ(utf8(lone), "x\xEF\xBF\xBD");  // an unpaired surrogate
}

TEST(ResourceText, NameText) {
    EXPECT_EQ(name_text(ResourceName::from_ordinal(65535)), "65535");
    EXPECT_EQ(name_text(ResourceName::from_text(u"MAIN \"x\"")), "MAIN \"x\"");  // neither quoted nor escaped
}

TEST(ResourceText, ZeroTerminatedStringsStayInsideTheirData) {
    test::Bytes b;
    b.wz(u"ab").u16('c');  // "ab", then a string without terminator
    EXPECT_EQ(read_utf16z(b.view(), 0), u"ab");
    EXPECT_EQ(skip_utf16z(b.view(), 0), 6u);
    EXPECT_THROW(read_utf16z(b.view(), 6), ReadOutside);
    EXPECT_THROW(skip_utf16z(b.view(), 6), ReadOutside);
}

}  // namespace
}  // namespace binspy
