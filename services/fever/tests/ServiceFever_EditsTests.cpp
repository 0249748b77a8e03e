#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/StringHelpers.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_MarkAsRead.h"
#include "services/fever/tests/FeverServer.h"
#include "services/fever/tests/FeverSyncFixture.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services::fever {
namespace {

using test::FeverServer;
using test::FeverSync;
using Action = Edit::Action;
using Fields = std::vector<std::pair<std::string, std::string>>;

struct StoredEdit {
    std::int64_t action;
    std::string data;
    bool operator==(const StoredEdit&) const = default;
};

class FeverEdits : public FeverSync {
protected:
    void SetUp() override {
        FeverSync::SetUp();
        server.handle("", [this](const FeverServer::Request& request) {
            Fields fields;
            for (const auto& [name, value] : request.parameters)
                if (name != "api" && name != "api_key")
                    fields.emplace_back(name, value);
            std::lock_guard guard(m_lock);
            m_marks.push_back(std::move(fields));
            EXPECT_EQ(FeverServer::queryOf(request), "api") << "marks go to the bare address";
            EXPECT_EQ(request.parameter("api_key"), md5("e:p"));
            if (request.parameter("id") == failingId)
                return FeverServer::Response{.status = failingStatus, .body = "<html>error</html>"};
            return FeverServer::json(R"({"api_version":3,"auth":1})");
        });
    }
    void record(Action action, std::string data) {
        test::writeAndWait(
            [&](platform::Database& database) { Edit::record(database, database.object<User>(userId), action, data); });
    }
    std::vector<StoredEdit> queued() {
        std::vector<StoredEdit> out;
        auto database = Store::realm();
        for (const auto& edit : Edit::queue(*database, *database->object<User>(userId)).objects())
            out.push_back({edit->action(), edit->data()});
        return out;
    }
    std::vector<Fields> marks() {
        std::lock_guard guard(m_lock);
        return m_marks;
    }
    // Marks these stored articles read as from the list of `streamId`.
    void markRead(const std::vector<std::string>& extIds, std::optional<std::string> streamId) {
        test::writeAndWait([&](platform::Database& database) {
            std::vector<std::shared_ptr<Item>> items;
            for (const auto& extId : extIds)
                items.push_back(database.object<Item>(userId + "/" + extId));
            connector->recordReadEdits(items, streamId, database);
        });
    }
    std::int64_t readBefore() { return Store::realm()->object<User>(userId)->integer("read_before").value_or(-1); }

    std::string failingId;
    int failingStatus = 500;

private:
    std::mutex m_lock;
    std::vector<Fields> m_marks;
};

TEST_F(FeverEdits, PendingEditsGoOneAtATimeInStampOrderAndA500CountsAsTaken) {
    model.addFeed(3, "Three");
    record(Action::read, "11");
    record(Action::unstarred, "12");
    record(Action::read, "  \n");
    record(Action::itemsRead,
           ServiceFever::MarkAsRead{.mark = "feed", .id = "3", .before = 1700000100}.to_json().dump());
    record(Action::itemsRead, "not a mark");
    record(Action::tagsChanged, "{}");
    record(Action::starred, " 13 ");
    failingId = "12";

    ASSERT_TRUE(runSync());
    EXPECT_EQ(marks(), (std::vector<Fields>{{{"as", "read"}, {"id", "11"}, {"mark", "item"}},
                                            {{"as", "unsaved"}, {"id", "12"}, {"mark", "item"}},
                                            {{"as", "read"}, {"before", "1700000100"}, {"id", "3"}, {"mark", "feed"}},
                                            {{"as", "saved"}, {"id", "13"}, {"mark", "item"}}}));
    EXPECT_TRUE(queued().empty()) << "the 500 took its edit off the queue like an accepted one";
}

TEST_F(FeverEdits, AnyOtherFailureKeepsTheEditAndThoseAfterIt) {
    record(Action::read, "21");
    record(Action::read, "22");
    failingId = "21";
    failingStatus = 501;
    EXPECT_FALSE(runSync().has_value());
    EXPECT_EQ(marks().size(), 1u);
    EXPECT_EQ(queued(), (std::vector<StoredEdit>{{0, "21"}, {0, "22"}}));
}

TEST_F(FeverEdits, MarkingAListReadRecordsOneMarkWithTheTimeOfTheLastMerge) {
    model.addFeed(3, "Three");
    model.groups = nlohmann::json::parse(R"([{"id":9,"title":"Group"}])");
    model.feedsGroups = nlohmann::json::parse(R"([{"group_id":9,"feed_ids":"3"}])");
    model.addItems(3, 2);

    // Before any sync completed there is no time to mark by: each article gets its own read edit.
    test::writeAndWait([&](platform::Database& database) {
        database.object<User>(userId)->setDataValue(std::nullopt, "read_before");
    });
    ASSERT_TRUE(runSync());
    const auto before = readBefore();
    ASSERT_GT(before, 0);
    test::writeAndWait([&](platform::Database& database) {
        database.object<User>(userId)->setDataValue(std::nullopt, "read_before");
    });
    markRead({"1000", "1001"}, Streamable::identifier(userId, "Feed", "3"));
    EXPECT_EQ(queued(), (std::vector<StoredEdit>{{0, "1000"}, {0, "1001"}}));
    test::writeAndWait([&](platform::Database& database) {
        for (const auto& edit : Edit::queue(database, *database.object<User>(userId)).objects())
            database.remove(edit);
        database.object<User>(userId)->setInteger(before, "read_before");
    });

    auto mark = [before](const char* kind, const char* id) {
        return StoredEdit{7, ServiceFever::MarkAsRead{.mark = kind, .id = id, .before = before}.to_json().dump()};
    };
    markRead({"1000", "1001"}, Streamable::identifier(userId, "Feed", "3"));
    markRead({"1000"}, Streamable::identifier(userId, "Folder", "9"));
    markRead({"1000", "1001"}, userId);
    markRead({"1001"}, Streamable::identifier(userId, "Tag", "later"));
    markRead({"1000"}, std::nullopt);
    EXPECT_EQ(queued(), (std::vector<StoredEdit>{
                            mark("feed", "3"), mark("group", "9"), mark("group", "0"), {0, "1001"}, {0, "1000"}}));

    // The all-articles mark as the server gets it.
    test::writeAndWait([&](platform::Database& database) {
        auto edits = Edit::queue(database, *database.object<User>(userId)).objects();
        for (std::size_t index = 0; index < edits.size(); ++index)
            if (index != 2)
                database.remove(edits[index]);
    });
    ASSERT_TRUE(runSync());
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_EQ(marks()[0], (Fields{{"as", "read"}, {"before", std::to_string(before)}, {"id", "0"}, {"mark", "group"}}));
}

} // namespace
} // namespace tarvel::services::fever
