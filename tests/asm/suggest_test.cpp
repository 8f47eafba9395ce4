// The nearest-name search behind the "did you mean" hints.
#include <gtest/gtest.h>

#include "lib/asm/suggest.h"

namespace orv::assembler {
namespace {

TEST(EditDistance, CountsEditsIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        size_t distance;
    };
    for (const Case& c :
         {Case{"", "", 0}, Case{"", "abc", 3}, Case{"loop", "LOOP", 0},
          Case{"kitten", "sitting", 3}, Case{"WaitKye", "WaitKey", 1}, Case{"ab", "ba", 1},
          Case{"abc", "ca", 3}, Case{"PUSH_BYT", "PUSH_BYTE", 1}, Case{"Push", "pUsH_", 1}}) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(NearestName, OffersOnlyCloseNames) {
    const std::vector<std::string_view> names = {
        "ADD", "AND", "PUSH_BYTE", "PUSH_WORD", "DrawRectangleFilled", "loop"};
    struct Case {
        const char* typed;
        const char* expected; // empty: no hint
    };
    for (const Case& c :
         {Case{"ADX", "ADD"},                               // three letters: one edit
          Case{"AXX", ""},                                  // three letters: two edits are too many
          Case{"PUSH_BYT", "PUSH_BYTE"},                    // a missing letter
          Case{"push_wrod", "PUSH_WORD"},                   // a swap is one edit
          Case{"PUSH_BXXX", "PUSH_BYTE"},                   // three edits: a third of nine
          Case{"PUSH_XXXX", ""},                            // four edits in nine letters
          Case{"DrawRectFilled", ""},                       // five edits in fourteen letters
          Case{"drawrectanglefild", "DrawRectangleFilled"}, // two in seventeen
          Case{"DrawRectangleFxxxxx", "DrawRectangleFilled"}, // five: within a third of 19
          Case{"DrawRectanglXxxxxxx", ""},                    // seven is more than a third
          Case{"LOOP", "loop"},                               // case alone
          Case{"loop", ""},                                   // the name itself is no hint
          Case{"", ""}}) {
        EXPECT_EQ(nearest_name(c.typed, names), c.expected) << c.typed;
    }
    EXPECT_EQ(did_you_mean("ADX", names), "; did you mean 'ADD'?");
    // Beginnings and parts come before edit distance.
    const std::vector<std::string_view> ops = {"NOP",       "DropOne",    "PUSH_BYTE", "PUSH_WORD",
                                               "LOAD_BYTE", "Draw2Lines", "WaitKey"};
    for (const Case& c : {Case{"drop", "DropOne"},     // NOP is two edits away
                          Case{"push", "PUSH_BYTE"},   // the first of the shortest
                          Case{"byte", "PUSH_BYTE"},   // a part after '_'
                          Case{"lines", "Draw2Lines"}, // a part after a digit
                          Case{"key", "WaitKey"},      // a part after a lower-case letter
                          Case{"one", "DropOne"}, Case{"ne", ""}, // two letters: edit distance only
                          Case{"ait", ""}}) {                     // inside a part is not a part
        EXPECT_EQ(nearest_name(c.typed, ops), c.expected) << c.typed;
    }
    EXPECT_EQ(did_you_mean("ZZZZZZ", names), "");
    EXPECT_EQ(nearest_name(std::string(10000, 'A'), names), "");
}

} // namespace
} // namespace orv::assembler
