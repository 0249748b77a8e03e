#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/LocalizedCompare.h"

namespace tarvel {
namespace {

TEST(LocalizedCompare, OrdersLikeAListShownToTheUser) {
    // Case and accents only break ties; a plain byte order would put "Zebra" before "apple" and "éclair" last.
    std::vector<std::string> names{"Zebra", "éclair", "apple", "Banana", "eclair", "10", "2"};
    sortLocalized(names);
    EXPECT_EQ(names, (std::vector<std::string>{"10", "2", "apple", "Banana", "eclair", "éclair", "Zebra"}));
}

TEST(LocalizedCompare, EqualNamesKeepTheirOrderAndDuplicatesStay) {
    // The precomposed and the decomposed é are the same text to the collation, not to the bytes.
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    EXPECT_EQ(localizedCompare(composed, decomposed), std::weak_ordering::equivalent);

    std::vector<std::string> names{decomposed, "b", composed, "a", decomposed};
    sortLocalized(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", decomposed, composed, decomposed}));

    std::vector<std::string> empty;
    sortLocalized(empty);
    EXPECT_TRUE(empty.empty());
}

} // namespace
} // namespace tarvel
