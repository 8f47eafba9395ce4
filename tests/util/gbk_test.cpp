// GBK and the other iconv conversions: whole texts both ways, single characters, and
// the refusals callers rely on.
#include "lib/util/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace orv::util;

TEST(TextConverter, ConvertsTextLongerThanOneBufferBothWays) {
    std::string utf8, gbk;
    for (int i = 0; i < 1000; ++i) {
        utf8 += "文曲星";
        gbk += "\xCE\xC4\xC7\xFA\xD0\xC7";
    }
    EXPECT_EQ(utf8_to_gbk(utf8), gbk);
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);
    // The same descriptor again: every call starts from the initial state.
    TextConverter to_gbk("GBK", "UTF-8");
    ASSERT_TRUE(to_gbk.ready());
    EXPECT_EQ(to_gbk.convert(utf8), gbk);
    EXPECT_EQ(to_gbk.convert("A文"), std::string("A\xCE\xC4"));
}

TEST(TextConverter, RefusesWhatCannotBeConverted) {
    struct Case {
        const char* what;
        std::string text;
        bool to_gbk;
    };
    const Case cases[] = {
        {"a character without a GBK form", "ok \xF0\x9F\x98\x80", true},
        {"bytes that are not UTF-8", "\xFF", true},
        {"a UTF-8 character cut short", "\xE6\x96", true},
        {"a lead byte cut short", "ab\xCE", false},
        {"a lead byte with a byte no GBK character has", "\xCE\x20", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE((c.to_gbk ? utf8_to_gbk(c.text) : gbk_to_utf8(c.text)).has_value());
    }
    EXPECT_EQ(utf8_to_gbk(""), std::string());
    EXPECT_EQ(gbk_to_utf8(""), std::string());
}

TEST(TextConverter, AnUnknownSetIsNotReadyAndConvertsNothing) {
    TextConverter none("NO-SUCH-SET", "UTF-8");
    EXPECT_FALSE(none.ready());
    EXPECT_FALSE(none.convert("a").has_value());
}

// GB2312 leaves codes empty that GBK fills: fontgen asks for GB2312 by name.
TEST(TextConverter, Gb2312IsNarrowerThanGbk) {
    TextConverter gb2312("UTF-8", "GB2312");
    ASSERT_TRUE(gb2312.ready());
    EXPECT_EQ(gb2312.convert("\xD6\xD0"), std::string("中"));
    EXPECT_FALSE(gb2312.convert("\xA2\xA1").has_value());
    EXPECT_EQ(gbk_to_utf8("\xA2\xA1"), std::string("ⅰ"));
}

TEST(Gbk, LeadBytesAreFrom0x81To0xFE) {
    EXPECT_FALSE(is_gbk_lead_byte(0x5C));
    EXPECT_FALSE(is_gbk_lead_byte(0x80));
    EXPECT_TRUE(is_gbk_lead_byte(0x81));
    EXPECT_TRUE(is_gbk_lead_byte(0xFE));
    EXPECT_FALSE(is_gbk_lead_byte(0xFF));
    // A second byte may be the separator "\": 乗 is 0x81 0x5C.
    EXPECT_EQ(utf8_to_gbk("乗"), std::string("\x81\x5C"));
}

TEST(GbkConverter, EncodesAndDecodesSingleCharacters) {
    GbkConverter gbk;
    EXPECT_EQ(gbk.encode('A'), std::vector<uint8_t>{'A'});
    EXPECT_EQ(gbk.encode(0x4E2D), (std::vector<uint8_t>{0xD6, 0xD0})); // 中
    EXPECT_FALSE(gbk.encode(0x1F600).has_value());                     // no GBK form
    EXPECT_FALSE(gbk.encode(0xD800).has_value());                      // a surrogate
    EXPECT_EQ(gbk.decode_pair(0xD6, 0xD0), std::string("中"));
    EXPECT_FALSE(gbk.decode_pair(0xD6, 0x20).has_value());
    EXPECT_FALSE(gbk.decode_pair(0xFF, 0xA1).has_value());
    // Both descriptors stay usable after a refusal.
    EXPECT_EQ(gbk.encode(0x6587), (std::vector<uint8_t>{0xCE, 0xC4})); // 文
}

TEST(GbkConverter, Utf8OfEveryLength) {
    EXPECT_EQ(utf8_of(0x41), "A");
    EXPECT_EQ(utf8_of(0xE9), "\xC3\xA9");
    EXPECT_EQ(utf8_of(0x4E2D), "中");
    EXPECT_EQ(utf8_of(0x1F600), "\xF0\x9F\x98\x80");
}

} // namespace
