#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/StringHelpers.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/greader/tests/ReaderTestConnector.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel::test {

inline constexpr const char* kReadingList = "user/-/state/com.google/reading-list";
inline constexpr const char* kRead = "user/-/state/com.google/read";
inline constexpr const char* kStarred = "user/-/state/com.google/starred";

// A Reader API server's account: subscriptions, the state lists (decimal ids) and each item's feed. Id lists answer
// in pages of `pageSize`, chained by "c"; contents answer the long hex ids, as FreshRSS does. As FreshRSS, "ot"
// is compared with the time the server fetched an item (its crawl time), not with its date; both are now unless a
// test says otherwise. Titles go out as given: FreshRSS sends "&", "<" and ">" of a title as their full-width
// look-alikes.
struct ReaderAccount {
    nlohmann::json subscriptions = nlohmann::json::array();
    std::vector<std::string> unread, starred, read;
    std::map<std::string, std::string> feedOf;     // item id -> stream id
    std::map<std::string, std::int64_t> crawledAt; // item id -> seconds since 1970
    std::map<std::string, std::int64_t> publishedAt;
    std::map<std::string, std::string> titles; // item id -> title, else "Item <id>"
    std::int64_t fetchedAt = static_cast<std::int64_t>(platform::secondsSince1970());
    std::size_t pageSize = 10000;

    std::int64_t crawlTime(const std::string& id) const {
        auto found = crawledAt.find(id);
        return found == crawledAt.end() ? fetchedAt : found->second;
    }
    std::int64_t publishedTime(const std::string& id) const {
        auto found = publishedAt.find(id);
        return found == publishedAt.end() ? crawlTime(id) : found->second;
    }
    FakeServer::Response ids(const FakeServer::Request& request) const {
        const auto stream = request.parameter("s").value_or("");
        const auto& all = stream == kStarred ? starred : stream == kRead ? read : unread;
        std::vector<std::string> list;
        const auto ot = request.parameter("ot");
        for (const auto& id : all)
            if (!ot || crawlTime(id) >= std::stoll(*ot))
                list.push_back(id);
        const std::size_t from = request.parameter("c") ? std::stoul(*request.parameter("c")) : 0;
        nlohmann::json page = {{"itemRefs", nlohmann::json::array()}};
        for (std::size_t index = from; index < std::min(list.size(), from + pageSize); ++index)
            page["itemRefs"].push_back({{"id", list[index]}});
        if (from + pageSize < list.size())
            page["continuation"] = std::to_string(from + pageSize);
        return {.body = page.dump()};
    }
    FakeServer::Response contents(const FakeServer::Request& request) const {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& id : valuesOf(request, "i")) {
            auto feed = feedOf.find(id);
            const auto crawled = std::to_string(crawlTime(id));
            items.push_back({{"id", "tag:google.com,2005:reader/item/" + hex16FromDecimal(id)},
                             {"title", titles.contains(id) ? titles.at(id) : "Item " + id},
                             {"crawlTimeMsec", crawled + "000"},
                             {"timestampUsec", crawled + "000000"},
                             {"published", publishedTime(id)},
                             {"origin", {{"streamId", feed == feedOf.end() ? "feed/1" : feed->second}}},
                             {"summary", {{"content", "<p>Body of " + id + "</p>"}}}});
        }
        return {.body = nlohmann::json{{"items", items}}.dump()};
    }
};

// A Reader API account on the loopback server: every route answers from `model`; a test replaces a route to
// answer otherwise.
class ReaderSync : public ::testing::Test {
protected:
    void SetUp() override {
        connector->base = server.url("/api/0/");
        server.handle("GET", "/api/0/subscription/list", [this](const FakeServer::Request&) {
            return FakeServer::Response{.body = nlohmann::json{{"subscriptions", model.subscriptions}}.dump()};
        });
        server.handle("GET", "/api/0/stream/items/ids",
                      [this](const FakeServer::Request& request) { return model.ids(request); });
        server.handle("POST", "/api/0/stream/items/contents",
                      [this](const FakeServer::Request& request) { return model.contents(request); });
    }

    // A full run, from the request on main to its end; whether it succeeded, and its error.
    Result<> sync() {
        auto outcome = std::make_shared<std::optional<Result<>>>();
        onMain([&] { connector->sync([outcome](Result<> synced) { *outcome = std::move(synced); }); });
        EXPECT_TRUE(runMainUntil([&] { return outcome->has_value(); }, std::chrono::seconds(30)));
        settleRuns();
        return outcome->value_or(fail(unknownError()));
    }
    void setMaxArchive(std::int64_t days) {
        writeAndWait([&](platform::Database& database) {
            User::Defaults::forUser(*account.user(database))
                ->set(platform::PropertyValue(days), User::Defaults::Key::syncingMaxArchive);
        });
    }
    std::vector<const FakeServer::Request*> idRequests(const std::vector<FakeServer::Request>& requests,
                                                       std::string_view stream) {
        std::vector<const FakeServer::Request*> out;
        for (const auto& request : requests)
            if (request.path == "/api/0/stream/items/ids" && request.parameter("s") == stream)
                out.push_back(&request);
        return out;
    }
    std::string feedId(std::string_view extId) const { return Streamable::identifier(account.userId, "Feed", extId); }
    std::string folderId(std::string_view extId) const {
        return Streamable::identifier(account.userId, "Folder", extId);
    }

    ReaderAccount model;
    FakeServer server;
    ItemsAccount<ReaderConnector> account{"ReaderSync"};
    std::shared_ptr<ReaderConnector> connector = account.connector;
};

} // namespace tarvel::test
