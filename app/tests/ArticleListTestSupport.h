#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include "app/tests/RootTestSupport.h"
#include "appcore/ListGlobals.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "lists/ArticleCell.h"
#include "lists/ArticleListController.h"
#include "lists/SnapshotCache.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/Tag.h"

namespace tarvel::test {

// Noon of the local day `daysAgo` before today: the article's day is the same whatever the hour the test runs.
inline double localNoon(int daysAgo) {
    std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_mday -= daysAgo;
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    return static_cast<double>(std::mktime(&day));
}

// The root with a real article list (the other columns recording ones) over one account of three feeds ("Alpha",
// "Beta", "Gamma") and 60 articles: 15 on each of today, yesterday, two and five days ago (the last one of those
// without a date), a third of them unread, every seventh starred and every ninth tagged. Article n has the id
// "<account>/a<n>", the title "Article <n>" and the link https://example.org/a<n>.
class ArticleListTest : public RootTest {
protected:
    static constexpr int kArticles = 60;

    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault("en_US", &status);
        RootTest::SetUp();
        Item::State::discardForTesting();
        for (auto key : {"app.item-group-by-feed", "app.item-thumbnails", "app.item-order", "app.folder-layout"})
            settings().removeObject(key);
        lists::ArticleCell::reloadThumbnailMode();
        database()->write([&] {
            auto service = std::make_shared<Service>();
            service->setId("Local");
            (void)database()->add(service);
            (void)database()->add(std::make_shared<User>(database()->object<Service>("Local"), "me"));
        });
        user = database()->object<User>(User::identifier("Local", "me"));
        SubscriptionFixture fixture(user);
        for (const auto* title : {"Alpha", "Beta", "Gamma"})
            feeds.push_back(fixture.add<Feed>(title));
        auto tag = fixture.add<Tag>("Red");
        database()->write([&] {
            auto list = Items::shared(*database())->descending();
            const auto red = database()->object<Tag>(tag->id());
            for (int n = 0; n < kArticles; ++n) {
                auto item = std::make_shared<Item>();
                item->setId(articleId(n));
                item->setExtId("a" + std::to_string(n));
                item->setUser(user);
                const int day = n / 15;
                item->setPublishedDate(n == kArticles - 1 ? 0 : localNoon(day == 3 ? 5 : day) - 60.0 * (n % 15));
                item->setUnreadColumn(n % 3 == 0 ? 1 : 0);
                item->setStarredColumn(n % 7 == 0 ? 1 : 0);
                item->setTitle("Article " + std::to_string(n));
                item->setSummary("What article " + std::to_string(n) + " is about.");
                item->setLink("https://example.org/a" + std::to_string(n));
                item->setFeed(database()->object<Feed>(feeds[static_cast<std::size_t>(n % 3)]->id()));
                Item::insertSorted(item, list);
                if (n % 9 == 0)
                    red->add(database()->object<Item>(articleId(n)), false);
            }
        });
        factory->setMaker("items", [this] {
            items = lists::ArticleListController::create();
            return items;
        });
    }
    void TearDown() override {
        items.reset();
        RootTest::TearDown();
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        drainMainQueue();
        for (auto key : {"app.item-group-by-feed", "app.item-thumbnails", "app.item-order", "app.folder-layout"})
            settings().removeObject(key);
        lists::ArticleCell::reloadThumbnailMode();
        lists::ListGlobals::setSelectedItemId(std::nullopt);
        Item::State::discardForTesting();
        // The rows are kept by article id across lists: the next test's articles of the same ids are others.
        if (auto cache = lists::SnapshotCache::shared())
            cache->clear();
    }

    static std::shared_ptr<platform::Database> database() { return Store::realm(); }
    std::string articleId(int n) const { return user->id() + "/a" + std::to_string(n); }
    Stream::Object allArticles() const { return Stream::Object::allOf(user, 0); }
    Stream::Object feedRow(std::size_t index) const { return Stream::Object::topLevel(feeds[index], 0, user.get()); }

    // The root in a window with the list on screen.
    void showList(double width = 1300) {
        show(width);
        frames(60);
        ASSERT_TRUE(items);
        items->view();
    }
    void select(const Stream::Object& row, int direction = 0) {
        app::AppState::shared().setStream(&row, direction);
        frames(30);
    }
    std::vector<std::string> sectionNames() const {
        std::vector<std::string> names;
        if (items->source())
            for (const auto& section : items->source()->data()->sections)
                names.push_back(section.name);
        return names;
    }
    // The header titles as the table's dequeue makes them.
    std::vector<std::string> headerTitles() {
        std::vector<std::string> titles;
        auto table = items->tableView();
        for (std::int64_t s = 0; s < table->numberOfSections(); ++s) {
            auto view = items->viewForHeaderInSection(*table, s);
            auto header =
                view ? std::dynamic_pointer_cast<corekit::tables::CoreTableViewHeaderTitleView>(*view) : nullptr;
            titles.push_back(header && header->title() ? *header->title() : "");
        }
        return titles;
    }
    std::int64_t rowCount() {
        auto table = items->tableView();
        std::int64_t n = 0;
        for (std::int64_t s = 0; s < table->numberOfSections(); ++s)
            n += table->numberOfRowsInSection(s);
        return n;
    }
    std::optional<std::string> selectedId() {
        const auto& rows = items->tableView()->indexPathsForSelectedRows();
        if (rows.empty() || !items->source())
            return std::nullopt;
        return items->source()->data()->object(rows.front())->id;
    }
    std::optional<IndexPath> pathOf(int n) const {
        const auto id = articleId(n);
        return items->source()->firstIndexPath([&](const ArticleListSourceRow& row) { return row->id == id; });
    }

    TempStore m_store;
    std::shared_ptr<User> user;
    std::vector<std::shared_ptr<Stream>> feeds;
    std::shared_ptr<lists::ArticleListController> items;
};

} // namespace tarvel::test
