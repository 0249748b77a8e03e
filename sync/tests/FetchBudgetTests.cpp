#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sync/FetchBudget.h"

namespace tarvel {
namespace {

// Asks for leases, keeping each granted one and the order of the grants.
struct Asker {
    std::shared_ptr<FetchBudget> budget;
    std::vector<FetchBudget::Ticket> held;
    std::vector<int> granted;
    bool closing = false;
    ~Asker() {
        closing = true; // the leases given back below grant the requests still waiting, which just let go
        held.clear();
    }
    void ask(int id) {
        budget->request([this, id](FetchBudget::Ticket lease) {
            if (closing)
                return;
            granted.push_back(id);
            held.push_back(std::move(lease));
        });
    }
};

TEST(FetchBudget, GrantsUpToTheDocumentBoundThenInTheOrderAskedAsLeasesComeBack) {
    Asker asker{FetchBudget::create({.documents = 2, .bytes = 1000})};
    for (int id = 1; id <= 5; ++id)
        asker.ask(id);
    EXPECT_EQ(asker.granted, (std::vector<int>{1, 2}));
    EXPECT_EQ(asker.budget->waiting(), 3u);

    asker.held[1]->release();
    asker.held[1]->release(); // a second release gives nothing back twice
    EXPECT_EQ(asker.granted, (std::vector<int>{1, 2, 3}));
    asker.held[0].reset(); // the last copy going gives it back too
    EXPECT_EQ(asker.granted, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(asker.budget->outstanding(), 2u);
    EXPECT_EQ(asker.budget->peakOutstanding(), 2u);
}

TEST(FetchBudget, BytesHoldBackTheNextFetchButNeverTheOnlyOne) {
    Asker asker{FetchBudget::create({.documents = 10, .bytes = 100})};
    asker.ask(1);
    asker.held[0]->setBytes(500); // larger than the whole budget: it was alone, so it got through
    asker.ask(2);
    EXPECT_EQ(asker.granted, (std::vector<int>{1})) << "the bodies out already fill the budget";
    asker.held[0]->setBytes(40); // parsed down to less
    EXPECT_EQ(asker.granted, (std::vector<int>{1, 2}));
    asker.held[1]->setBytes(60);
    asker.ask(3);
    EXPECT_EQ(asker.granted.size(), 2u);
    asker.held[0]->release();
    EXPECT_EQ(asker.granted, (std::vector<int>{1, 2, 3}));
}

TEST(FetchBudget, GrantsWhoseLeasesComeBackAtOnceRunOneAfterAnotherWithoutNesting) {
    // Fetches whose parsers went away drop their leases inside the grant; thousands of them must neither recurse
    // nor stall the line.
    auto budget = FetchBudget::create({.documents = 1, .bytes = 1000});
    auto first = std::make_shared<FetchBudget::Ticket>();
    budget->request([first](FetchBudget::Ticket lease) { *first = std::move(lease); });
    std::vector<int> order;
    int depth = 0, deepest = 0;
    for (int id = 0; id < 20000; ++id)
        budget->request([&, id](FetchBudget::Ticket) {
            deepest = std::max(deepest, ++depth);
            order.push_back(id);
            --depth;
        });
    EXPECT_TRUE(order.empty());
    (*first)->release();
    ASSERT_EQ(order.size(), 20000u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(budget->outstanding(), 0u);
    EXPECT_EQ(budget->waiting(), 0u);
}

} // namespace
} // namespace tarvel
