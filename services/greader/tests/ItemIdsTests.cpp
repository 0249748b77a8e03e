#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "feeds/StringHelpers.h"
#include "services/greader/ItemIds.h"

namespace tarvel::services::greader {
namespace {

TEST(ItemIds, HexReadsAsTheSigned64BitValueItsDigitsHold) {
    struct Case {
        std::string_view hex;
        std::string_view decimal;
    };
    const Case cases[] = {
        {"000000000000001a", "26"},
        {"00000000000000ff", "255"},
        {"000662cd69e0d63e", "1797484244424254"}, // a recorded FreshRSS id
        {"7fffffffffffffff", "9223372036854775807"},
        {"8000000000000000", "-9223372036854775808"},
        {"ffffffffffffffff", "-1"},
        {"FFFFFFFFFFFFFFFE", "-2"},
        {"-1a", "-26"},
        {"+1a", "26"},
        // Not an id the conversion can read: kept, so that two of them never meet as one.
        {"", ""},
        {"xyz", "xyz"},
        {"0x1a", "0x1a"},
        {"1a ", "1a "},
        {"-", "-"},
        {"+-1", "+-1"},
        {"10000000000000000", "10000000000000000"}, // beyond 64 bits
        {"-8000000000000001", "-8000000000000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(decimalFromHex16(c.hex), c.decimal);
    }
}

TEST(ItemIds, UndoesTheConversionOfTheOutgoingIds) {
    for (std::string_view decimal : {"0", "1", "-1", "255", "1797484244424254", "9223372036854775807",
                                     "-9223372036854775808", "-4611686018427387904"}) {
        SCOPED_TRACE(decimal);
        const auto hex = hex16FromDecimal(decimal);
        EXPECT_EQ(hex.size(), 16u);
        EXPECT_EQ(decimalFromHex16(hex), decimal);
    }
}

} // namespace
} // namespace tarvel::services::greader
