#include <chrono>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/RunMainUntil.h"
#include "store/AccountsConfigurableSource.h"
#include "store/AccountsSource.h"
#include "store/testsupport/FakeDataSource.h"
#include "store/testsupport/ListSourceTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Rows = test::FakeTable::Rows;

class AccountsSourceTest : public test::ListSourceTest {
protected:
    void SetUp() override {
        ListSourceTest::SetUp();
        addService("One", 1);
        addService("Three", 3);
        addService("AlsoThree", 3);
    }
    void released() override {
        m_source.reset();
        m_preferences.reset();
        drainReader();
    }
    void open() {
        m_source = AccountsSource::create();
        m_table->show(*m_source);
        m_source->setDelegate(m_table);
    }
    // One write, then the change set it caused, applied to the table.
    const Store::Changes& afterWrite(const std::function<void()>& change) {
        const auto before = m_table->received.size();
        database()->write(change);
        EXPECT_TRUE(test::runMainUntil([&] { return m_table->received.size() > before; }, 5s));
        EXPECT_TRUE(m_table->table.ok()) << m_table->table.failure;
        static const Store::Changes none;
        return m_table->received.size() > before ? *m_table->received.back() : none;
    }
    std::string id(std::string_view serviceId, std::string_view title) const {
        return User::identifier(serviceId, title);
    }

    std::shared_ptr<AccountsSource> m_source;
    std::shared_ptr<AccountsConfigurableSource> m_preferences;
    std::shared_ptr<test::TableDelegate<AccountsSource>> m_table =
        std::make_shared<test::TableDelegate<AccountsSource>>();
};

TEST_F(AccountsSourceTest, GroupsActiveAccountsByServiceTypeThenTitle) {
    addUser("Three", "Beta");
    addUser("One", "Zed");
    addUser("AlsoThree", "Alpha");
    addUser("One", "Gone", true);
    addUser("Three", "Shares", false, true);
    open();
    EXPECT_EQ(sectionNames(*m_source), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(m_table->table.rows, (Rows{{id("One", "Zed")}, {id("AlsoThree", "Alpha"), id("Three", "Beta")}}));
    const auto row = m_source->data()->object(makeIndexPath(1, 0));
    EXPECT_EQ(row.serviceId, "AlsoThree");
    EXPECT_EQ(row.serviceTitle, "AlsoThree title");
    EXPECT_EQ(row.title, "Alpha");
    EXPECT_EQ(row.type, 3);
    EXPECT_EQ(row.imageName, "ServiceAlsoThree");
}

// Skipping the account would leave one row fewer than results, and every later change would land one row off.
TEST_F(AccountsSourceTest, AnAccountWithoutItsServiceKeepsARowOfTypeZero) {
    addUser("Three", "Beta");
    addUser("Missing", "Orphan");
    open();
    EXPECT_EQ(sectionNames(*m_source), (std::vector<std::int64_t>{0, 3}));
    const auto orphan = m_source->data()->object(makeIndexPath(0, 0));
    EXPECT_EQ(orphan.id, id("Missing", "Orphan"));
    EXPECT_EQ(orphan.serviceId, "");
    EXPECT_EQ(orphan.serviceTitle, "");
    EXPECT_EQ(orphan.type, 0);

    afterWrite([&] {
        auto added = std::make_shared<User>();
        added->setId(id("Three", "Alpha"));
        added->setTitle("Alpha");
        added->setService(database()->object<Service>("Three"));
        ASSERT_TRUE(database()->add(added).has_value());
    });
    EXPECT_EQ(m_table->table.rows, (Rows{{id("Missing", "Orphan")}, {id("Three", "Alpha"), id("Three", "Beta")}}));
}

TEST_F(AccountsSourceTest, FollowsAccountsBySectionsAndMoves) {
    addUser("Three", "Alpha");
    addUser("Three", "Beta");
    open();

    // The first account of a type brings its section, which stands for its row.
    const auto& added = afterWrite([&] {
        auto user = std::make_shared<User>(database()->object<Service>("One"), "First");
        user->setTitle("First");
        ASSERT_TRUE(database()->add(user).has_value());
    });
    EXPECT_EQ(added.insertSections, std::vector<std::int64_t>{0});
    EXPECT_TRUE(added.insertRows.empty());

    // A new title that sorts the account elsewhere within its type is one move, and its row shows the title.
    const auto& renamed = afterWrite([&] { user("Three", "Alpha")->setTitle("Gamma"); });
    EXPECT_TRUE(renamed.insertRows.empty());
    EXPECT_TRUE(renamed.deleteRows.empty());
    ASSERT_EQ(renamed.moveRows.size(), 1u);
    EXPECT_EQ(renamed.moveRows.at(makeIndexPath(1, 0)), makeIndexPath(1, 1));
    EXPECT_EQ(m_source->data()->object(makeIndexPath(1, 1)).title, "Gamma");

    // The last account of a type takes its section along.
    const auto& deleted = afterWrite([&] { user("One", "First")->setDeleted(true); });
    EXPECT_EQ(deleted.deleteSections, std::vector<std::int64_t>{0});
    EXPECT_TRUE(deleted.deleteRows.empty());
    EXPECT_EQ(m_table->table.rows, (Rows{{id("Three", "Beta"), id("Three", "Alpha")}}));
}

TEST_F(AccountsSourceTest, ThePreferencesListHasOneSectionWithoutRedditOrTwitter) {
    constexpr auto kUnsectioned = std::numeric_limits<std::int64_t>::max();
    m_preferences = AccountsConfigurableSource::create();
    EXPECT_EQ(sectionNames(*m_preferences), std::vector<std::int64_t>{kUnsectioned}); // also without accounts
    m_preferences.reset();

    addService("Reddit", 2);
    addService("Twitter", 2);
    addUser("Three", "Beta");
    addUser("Reddit", "r");
    addUser("Twitter", "t");
    addUser("One", "Zed");
    addUser("Three", "Shares", false, true); // sharing-only accounts have settings
    m_preferences = AccountsConfigurableSource::create();
    EXPECT_EQ(sectionNames(*m_preferences), std::vector<std::int64_t>{kUnsectioned});
    std::vector<std::string> ids;
    for (const auto& row : m_preferences->data()->items)
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::string>{id("One", "Zed"), id("Three", "Beta"), id("Three", "Shares")}));
}

} // namespace
} // namespace tarvel
