/*
 * Checks how local edits wait in a queue and go out as edit-tag requests at the start of a sync. A
 * test queues action numbers with their data, runs sync() and compares the requests the fake
 * server got with the edits still queued. An edit leaves the queue when the server answers exactly
 * "OK", when it is refused for good or when it has nothing to send. A failure worth retrying keeps
 * it and ends the run before the subscription list is requested.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "services/greader/tests/ReaderTestServer.h"
#include "store/Edit.h"
#include "store/Item.h"

namespace tarvel::services::greader {
namespace {

using platform::Database;
using Request = test::FakeServer::Request;
using Response = test::FakeServer::Response;
using Edits = std::vector<std::pair<std::int64_t, std::string>>;

class ReaderEdits : public test::ReaderSync {
protected:
    // Records the edits in one write and in the order given, which is the order their requests are
    // expected in.
    void queue(const Edits& edits) {
        test::writeAndWait([&](Database& database) {
            auto user = account.user(database);
            for (const auto& [action, data] : edits)
                Edit::record(database, user, static_cast<Edit::Action>(action), data);
        });
    }
    // Copies the values out inside the callback, so the result doesn't depend on database objects
    // after it ends.
    Edits queued() {
        Edits out;
        test::writeAndWait([&](Database& database) {
            for (const auto& edit : Edit::queue(database, *account.user(database)).objects())
                out.emplace_back(edit->action(), edit->data());
        });
        return out;
    }
    // Each "edit-tag" as its "a", "i" and "r" pairs, in the order the body has them.
    std::vector<std::string> editTags() {
        std::vector<std::string> out;
        for (const auto& request : server.requests()) {
            if (request.path != "/api/0/edit-tag")
                continue;
            std::string text;
            // Pairs keep their body order, which is why an addition reads "a=… i=1" and a removal
            // "i=4 r=…".
            for (const auto& [key, value] : request.parameters)
                if (key == "a" || key == "r" || key == "i")
                    text += (text.empty() ? "" : " ") + key + "=" + value;
            out.push_back(text);
        }
        return out;
    }
    bool listRequested() {
        for (const auto& request : server.requests())
            if (request.path == "/api/0/subscription/list")
                return true;
        return false;
    }
    void SetUp() override {
        ReaderSync::SetUp();
        setMaxArchive(0);
    }
};

TEST_F(ReaderEdits, PendingEditsGoOutOneEditTagEachInStampOrder) {
    server.respond("POST", "/api/0/edit-tag", {.body = "OK"});
    // Action 0 marks an item read, 1 unread, 2 stars it and 3 takes the star away. Action 7 marks
    // a comma-separated list read, so "5,6,7" is one request with three "i" pairs. Seven edits
    // give five requests.
    queue({{0, "1"}, {2, "2"}, {5, "3"}, {3, "4"}, {1, " "}, {7, "5,6,7"}, {1, "8"}});
    ASSERT_TRUE(sync().has_value());
    EXPECT_EQ(editTags(), (std::vector<std::string>{
                              "a=user/-/state/com.google/read i=1",
                              "a=user/-/state/com.google/starred i=2",
                              "i=4 r=user/-/state/com.google/starred",
                              "a=user/-/state/com.google/read i=5 i=6 i=7",
                              "i=8 r=user/-/state/com.google/read",
                          }))
        << "an item deletion and a blank id go unsent";
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(listRequested());
}

TEST_F(ReaderEdits, OnlyAnExactOKTakesAnEdit) {
    // The line break makes the second answer differ from "OK", so edit 2 stays queued and the run
    // stops there. Edit 3 is never sent, hence two requests for three edits.
    server.respondInTurn("POST", "/api/0/edit-tag", {{.body = "OK"}, {.body = "OK\n"}});
    queue({{0, "1"}, {2, "2"}, {3, "3"}});
    auto synced = sync();
    ASSERT_FALSE(synced.has_value());
    EXPECT_TRUE(isSilentFailure(synced.error()));
    EXPECT_EQ(editTags().size(), 2u);
    EXPECT_EQ(queued(), (Edits{{2, "2"}, {3, "3"}}));
    EXPECT_FALSE(listRequested()) << "a failed edit phase ends the run before its sync";
}

TEST_F(ReaderEdits, AnEditTheServerRefusesForGoodIsDroppedAndTheLaterOnesGoOut) {
    server.handle("POST", "/api/0/edit-tag", [](const Request& request) {
        if (request.parameter("i") == "bad")
            return Response{.status = 400, .body = "Bad Request!"};
        return Response{.body = "OK"};
    });
    queue({{0, "bad"}, {2, "2"}, {3, "3"}});
    ::testing::internal::CaptureStderr();
    auto synced = sync();
    // The capture ends before the first ASSERT, which would otherwise leave the test with stderr
    // still redirected.
    const auto logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(editTags().size(), 3u);
    EXPECT_TRUE(queued().empty());
    EXPECT_NE(logged.find("HTTP 400: Bad Request!"), std::string::npos) << logged;

    // A failure worth retrying keeps the edit.
    server.respond("POST", "/api/0/edit-tag", {.status = 500, .body = "down"});
    queue({{1, "4"}});
    EXPECT_FALSE(sync().has_value());
    EXPECT_EQ(queued(), (Edits{{1, "4"}}));
}

TEST_F(ReaderEdits, ManyReadMarksAreRecordedFiveHundredIdsAnEdit) {
    std::vector<std::shared_ptr<Item>> items;
    // 1200 ids make two full edits of 500 and a last one of 200, so the remainder is covered as
    // well.
    for (int index = 0; index < 1200; ++index) {
        auto item = std::make_shared<Item>();
        item->setExtId(std::to_string(index));
        items.push_back(item);
    }
    test::writeAndWait([&](Database& database) { connector->recordReadEdits(items, std::nullopt, database); });
    const auto edits = queued();
    ASSERT_EQ(edits.size(), 3u);
    std::vector<std::size_t> sizes;
    for (const auto& [action, data] : edits) {
        EXPECT_EQ(action, 7);
        // A list has one id more than it has commas: 499 commas mean 500 ids.
        sizes.push_back(static_cast<std::size_t>(std::count(data.begin(), data.end(), ',')) + 1);
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));
    // The two ends show that the items keep their order across the split.
    EXPECT_TRUE(edits.front().second.starts_with("0,1,2,"));
    EXPECT_TRUE(edits.back().second.ends_with(",1198,1199"));
}

} // namespace
} // namespace tarvel::services::greader
