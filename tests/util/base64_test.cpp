// Base64 as the debug adapter and orvweb's pages carry bytes: every length round-trips,
// padding may be left out, and other text is refused.
#include "lib/util/base64.h"

#include <gtest/gtest.h>

namespace orv::util {
namespace {

TEST(Base64, RoundTripsEveryLengthAndRefusesOtherText) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << n;
        bytes.push_back(uint8_t(0xF0 + n));
    }
    EXPECT_EQ(base64_encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(base64_decode("TWE"), (std::vector<uint8_t>{'M', 'a'}));
    EXPECT_FALSE(base64_decode("T"));
    EXPECT_FALSE(base64_decode("TW E"));
}

} // namespace
} // namespace orv::util
