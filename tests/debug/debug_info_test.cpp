// The debug information's JSON form: what is written reads back the same, and a file
// that is not debug information, of another version or with indexes out of range is
// refused with a reason.
#include <gtest/gtest.h>

#include "lib/debuginfo/debug_info.h"

namespace orv::debuginfo {
namespace {

// One entry or more of each table, with indexes that point between them: the pointer type and the
// local p refer to types 1 and 2.
DebugInfo sample() {
    DebugInfo d;
    d.producer = "test";
    d.program = "game.orv";
    d.program_hash = program_hash("ORV\x12 program bytes");
    d.sources = {{"src/game.c", "/home/u/game/src/game.c"}, {"include/morvane.h", "/x/morvane.h"}};
    // The entries are given out of order by low address so the test can check that reading sorts
    // them. Their ranges are half-open: 60 is past the last one.
    d.lines = {{40, 52, 0, 7, 5, true}, {20, 40, 0, 3, 1, true}, {52, 60, 0, 7, 12, false}};
    // Type 2 is a pointer to type 1, the struct. Changing that "target" to 9 is the out-of-range
    // case below. The enumerator -1 checks that negative values survive the round trip.
    d.types = {{TypeKind::Integer, "int", 4, true, NO_TYPE, 0, {}, {}},
               {TypeKind::Struct, "struct p", 6, false, NO_TYPE, 0, {{"x", 0, 0}, {"y", 2, 4}}, {}},
               {TypeKind::Pointer, "", 2, false, 1, 0, {}, {}},
               {TypeKind::Enum, "enum e", 4, true, NO_TYPE, 0, {}, {{"A", -1}}}};
    Function f;
    f.name = "main";
    f.low = 20;
    f.high = 60;
    f.source = 0;
    f.line = 2;
    f.frame_size = 13;
    f.result = 0;
    f.parameters = {{"argc", 0, 5, 0}};
    // main's outer scope covers 20 to 60 and holds i. A nested scope covers 40 to 60 and holds p,
    // which the round-trip test reads back.
    f.body = {20, 60, {{"i", 0, 9, 0}}, {{40, 60, {{"p", 2, 13, 0}}, {}}}};
    d.functions = {f};
    d.globals = {{"score", 0, 0x2000, false, "", 0}, {"calls", 0, 0x2004, true, "main", 0}};
    d.symbols = {{"loop", 44, true}, {"table", 0x2008, false}};
    return d;
}

TEST(DebugInfo, WritesAndReadsBack) {
    const DebugInfo d = sample();
    std::string error;
    const std::optional<DebugInfo> back = read_json(write_json(d), error);
    ASSERT_TRUE(back) << error;
    // Writing both again and comparing the text catches any field that is written but not read
    // back.
    EXPECT_EQ(write_json(*back), write_json(d));
    EXPECT_EQ(back->lines.front().low, 20u); // sorted on reading
    EXPECT_EQ(back->functions[0].body.scopes[0].locals[0].name, "p");
    EXPECT_EQ(back->types[3].enumerators[0].value, -1);
    EXPECT_EQ(back->program_hash, d.program_hash);
}

TEST(DebugInfo, Lookups) {
    std::string error;
    const DebugInfo d = *read_json(write_json(sample()), error);
    EXPECT_EQ(d.line_at(45)->line, 7u);
    // 19 comes before the first entry, and 60 is the exclusive end of the last.
    EXPECT_EQ(d.line_at(19), nullptr);
    EXPECT_EQ(d.line_at(60), nullptr);
    EXPECT_EQ(d.function_at(59)->name, "main");
    EXPECT_EQ(d.function_at(60), nullptr);
    EXPECT_EQ(d.find_source("game.c"), 0);
    // A source moved elsewhere still matches by its file name. "me.c" ends "game.c" but is not a
    // whole name, so it does not match.
    EXPECT_EQ(d.find_source("/elsewhere/src/game.c"), 0); // moved: the name still matches
    EXPECT_EQ(d.find_source("me.c"), std::nullopt);
    EXPECT_EQ(d.statement_at_or_after(0, 4)->line, 7u);
    EXPECT_EQ(d.statement_at_or_after(0, 4)->low, 40u);
    EXPECT_EQ(d.statement_at_or_after(0, 8), nullptr);
}

TEST(DebugInfo, RefusesWhatItCannotRead) {
    std::string good = write_json(sample());
    // The check fails if the text to replace is absent, so a case cannot pass on the unchanged
    // file.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // "[]" is valid JSON without the format field. The locals case keeps the text valid JSON, so
    // only the field's kind is wrong.
    const std::pair<std::string, std::string_view> cases[] = {
        {"{", "not JSON"},
        {"[]", "missing field 'format'"},
        {replaced("\"morvane-debug-info\"", "\"other\""), "not debug information"},
        {replaced("\"version\": 1", "\"version\": 2"), "format version 2, this tool reads 1"},
        {replaced("\"target\": 1", "\"target\": 9"), "'target' is out of range"},
        {replaced("\"kind\": \"enum\"", "\"kind\": \"union\""), "unknown type kind 'union'"},
        {replaced("\"locals\": [", "\"locals\": 3, \"x\": ["), "'locals' is not a list"},
    };
    for (const auto& [text, reason] : cases) {
        std::string error;
        EXPECT_FALSE(read_json(text, error));
        // The reason must match exactly, not merely be contained.
        EXPECT_EQ(error, reason);
    }
}

} // namespace
} // namespace orv::debuginfo
