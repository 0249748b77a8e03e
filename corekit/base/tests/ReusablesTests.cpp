#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/Reusables.h"
#include "platform/ui/View.h"

namespace tarvel::corekit {
namespace {

class ReusableRow final : public ui::View {
public:
    explicit ReusableRow(std::string identifier) : reuseIdentifier(std::move(identifier)) {}
    std::string reuseIdentifier;
};

TEST(Reusables, HandsOutRegisteredViewsAndTakesThemBack) {
    Reusables<ui::View> pool;
    EXPECT_EQ(pool.dequeue("cell"), nullptr) << "nothing registered, nothing idle";

    int made = 0;
    pool.registerFactory("cell", [&](const std::string& identifier) {
        ++made;
        return std::make_shared<ReusableRow>(identifier);
    });
    const auto first = pool.dequeue("cell");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::static_pointer_cast<ReusableRow>(first)->reuseIdentifier, "cell");
    const auto second = pool.dequeue("cell");
    EXPECT_NE(first, second);
    EXPECT_EQ(made, 2);

    pool.enqueue("cell", first);
    pool.enqueue("cell", first);
    EXPECT_EQ(pool.reusables().at("cell").size(), 1u) << "an instance is idle once";
    EXPECT_EQ(pool.dequeue("cell"), first);
    EXPECT_EQ(made, 2) << "the idle one came back instead of a new one";
    EXPECT_EQ(pool.dequeue("header"), nullptr);

    // Registering again empties the idle set.
    pool.enqueue("cell", second);
    pool.registerFactory("cell", [&](const std::string& identifier) {
        ++made;
        return std::make_shared<ReusableRow>(identifier);
    });
    EXPECT_NE(pool.dequeue("cell"), second);
    EXPECT_EQ(made, 3);

    // An instance put back under an identifier nobody registered is still handed out for it.
    pool.enqueue("spare", second);
    EXPECT_EQ(pool.dequeue("spare"), second);
    EXPECT_EQ(pool.dequeue("spare"), nullptr);
}

} // namespace
} // namespace tarvel::corekit
