#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "store/AccountConnector.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/SavedSearch.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::test {

// A connector as the common base writes edits (none for a local account), counting the syncs it was asked for.
class FakeConnector final : public AccountConnector {
public:
    explicit FakeConnector(bool local = false) : m_local(local) {}

    void recordUnreadEdit(Item& item, std::int64_t unread, platform::Database& database) override {
        if (!m_local)
            Edit::record(database, item, Edit::unreadAction(unread));
    }
    void recordStarredEdit(Item& item, std::int64_t starred, platform::Database& database) override {
        if (!m_local)
            Edit::record(database, item, Edit::starredAction(starred));
    }
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>&,
                         platform::Database& database) override {
        if (!m_local && !items.empty())
            Edit::recordReadEdits(database, items.front()->user(), items);
    }
    void startEditSync() override { ++editSyncs; }
    void updateUnreadCounts(platform::Database&) override { ++recounts; }

    std::atomic<int> editSyncs = 0;
    std::atomic<int> recounts = 0;

private:
    const bool m_local;
};

// The model fixture with an installed connector and empty item states.
class ItemModelTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Item::State::discardForTesting();
        AccountConnector::install([connector = m_connector](const User&) { return connector; });
    }
    void TearDown() override {
        // The recount blocks posted by bulk marking reach the connector before it goes.
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        AccountConnector::install(nullptr);
        Item::State::discardForTesting();
        ModelTest::TearDown();
    }

    // A stored feed, folder, tag or saved search of the account with its row.
    template <typename T> std::shared_ptr<T> addStreamable(std::string_view extId) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<T>(m_user, extId, true, *database());
            ASSERT_TRUE(database()->add(stream->representedObject()).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        });
        return database()->object<T>(Streamable::identifier(m_user->id(), T::schema().name(), extId));
    }
    std::shared_ptr<Stream> streamOf(const Streamable& object) const { return database()->object<Stream>(object.id()); }
    // A stored article of the feed (none: no feed), in the global list.
    std::shared_ptr<Item> addItem(std::string_view extId, const std::shared_ptr<Feed>& feed, std::int64_t unread = 0,
                                  std::int64_t starred = 0) {
        auto item = makeItem(extId, 1000, unread, starred);
        item->setFeed(feed);
        write([&] { EXPECT_TRUE(database()->add(item).has_value()); });
        return database()->object<Item>(item->id());
    }
    std::vector<std::pair<std::int64_t, std::string>> edits() const {
        std::vector<std::pair<std::int64_t, std::string>> result;
        for (const auto& edit : Edit::queue(*database(), *m_user))
            result.emplace_back(edit->action(), edit->data());
        return result;
    }

    std::shared_ptr<FakeConnector> m_connector = std::make_shared<FakeConnector>();
};

} // namespace tarvel::test
