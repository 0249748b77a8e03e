#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/objectdb/Database.h"
#include "platform/support/Version.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"

namespace tarvel::test {

// A settings home as a user's program would leave it: one local account with 50 feeds and the given number of
// articles (newest first in the Items list, every other one unread), and the account's all-items row saved as the
// current selection. Written into `home` with the store's own code and a settings file of its own, so the process
// that writes it keeps its own settings. The store is configured for `home` afterwards.
struct StartupFixture {
    static constexpr int kFeeds = 50;
    std::string userId;
    std::string articleId; // one article near the middle of the list

    static StartupFixture write(const std::filesystem::path& home, int articles) {
        ::setenv("TARVEL_HOME", home.c_str(), 1);
        Store::setUpConfiguration();
        StartupFixture fixture;
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            ServiceCatalogue::write(database, "On this computer");
            auto user = std::make_shared<User>(database.object<Service>("Local"), "fixture");
            user->setTitle("Feeds");
            (void)database.add(user);
            fixture.userId = user->id();
            std::vector<std::shared_ptr<Feed>> feeds;
            std::vector<std::shared_ptr<Stream>> rows;
            for (int index = 0; index < kFeeds; ++index) {
                auto row = Streamable::fetchOrCreate<Feed>(user, "feed-" + std::to_string(index), true, database);
                row->setTitle("Feed " + std::to_string(index));
                row->setListed(true);
                (void)database.add(row->representedObject());
                (void)database.add(row);
                feeds.push_back(std::static_pointer_cast<Feed>(row->representedObject()));
                rows.push_back(row);
            }
            // The counts the program keeps beside the articles, as its own writes would have left them.
            std::vector<std::int64_t> unread(kFeeds, 0);
            auto newestFirst = Items::shared(database)->descending();
            for (int index = articles - 1; index >= 0; --index) {
                auto item = std::make_shared<Item>();
                item->setId(user->id() + "/" + std::to_string(index));
                item->setExtId(std::to_string(index));
                item->setUser(user);
                item->setFeed(feeds[static_cast<std::size_t>(index % kFeeds)]);
                item->setPublishedDate(1.0e9 + index * 60.0);
                item->setUnreadColumn(index % 2);
                unread[static_cast<std::size_t>(index % kFeeds)] += index % 2;
                item->setTitle("Article " + std::to_string(index));
                newestFirst.append(item);
            }
            std::int64_t total = 0;
            for (std::size_t feed = 0; feed < rows.size(); ++feed) {
                rows[feed]->setUnreadCount(unread[feed]);
                total += unread[feed];
            }
            user->setUnreadCount(total);
            fixture.articleId = user->id() + "/" + std::to_string(articles / 2);
        });
        const auto settings = home / "config" / "tarvel";
        std::filesystem::create_directories(settings);
        nlohmann::json values = {
            {"app.state.user", fixture.userId},
            {"app.state.stream.user", fixture.userId},
            {"app.state.stream.type", 0},
            {"app.state.controller", "users"},
            {"app.filter", 3},
            {"boarded", true},
            {"version", std::string(platform::kVersion)}, // last run by this version: no what's-new card
        };
        std::ofstream(settings / "standard.json") << values.dump(2);
        return fixture;
    }
};

} // namespace tarvel::test
