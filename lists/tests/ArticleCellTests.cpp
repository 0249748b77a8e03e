#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/ListGlobals.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/CoreFace.h"
#include "lists/ArticleCell.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "store/Feed.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::lists {
namespace {

using Mode = ArticleCell::ThumbnailMode;
using TextSize = ArticleListSourceObject::TextSize;

constexpr double kMarch1 = 1709294400;

class ArticleCellTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Item::State::discardForTesting();
        corekit::Appearance::setCurrent(corekit::Appearance::light());
        for (auto key : {"app.item-thumbnails", "app.item-dim-archived", "app.item-hide-text-previews"})
            settings().removeObject(key);
        ArticleCell::reloadThumbnailMode();
    }
    void TearDown() override {
        for (auto key : {"app.item-thumbnails", "app.item-dim-archived", "app.item-hide-text-previews"})
            settings().removeObject(key);
        ArticleCell::reloadThumbnailMode();
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        test::drainMainQueue();
        Item::State::discardForTesting();
        ModelTest::TearDown();
    }

    struct Article {
        std::string extId;
        std::string title;
        std::string author;
        std::int64_t unread = 0;
        std::int64_t starred = 0;
        bool tagged = false;
        std::string thumbnail;
    };
    std::shared_ptr<Item> add(const Article& article) {
        std::shared_ptr<Tag> tag;
        write([&] {
            auto feedStream = Streamable::fetchOrCreate<Feed>(m_user, "Daily", true, *database());
            feedStream->setTitle("The Daily");
            (void)database()->add(feedStream->representedObject());
            (void)database()->add(feedStream);
            auto item = makeItem(article.extId, kMarch1, article.unread, article.starred);
            item->setTitle(article.title);
            item->setAuthor(article.author);
            item->setSummary("The summary of " + article.extId);
            if (!article.thumbnail.empty())
                item->setThumbnail(article.thumbnail);
            item->setFeed(database()->object<Feed>(feedStream->id()));
            Item::insertSorted(item, Items::shared(*database())->descending());
            if (article.tagged) {
                auto stream = Streamable::fetchOrCreate<Tag>(m_user, "red", true, *database());
                (void)database()->add(stream->representedObject());
                (void)database()->add(stream);
                database()->object<Tag>(stream->id())->add(database()->object<Item>(item->id()), false);
            }
        });
        return database()->object<Item>(m_user->id() + "/" + article.extId);
    }
    // A row showing the article, its observer loaded.
    std::shared_ptr<ArticleCell> show(const Item& item) {
        auto cell = corekit::tables::CoreTableViewCell::make<ArticleCell>(
            corekit::tables::CoreTableViewCellStyle::defaultStyle, std::string("cell"));
        cell->setItemData(ArticleListSourceRow(ArticleListSourceObject::make(item, false)));
        EXPECT_TRUE(test::runMainUntil([&] { return cell->item() && cell->item()->isReady(); }));
        return cell;
    }
};

TEST_F(ArticleCellTest, TheThumbnailModeComesFromTheSettingWithMediumForAnythingElse) {
    struct Case {
        std::optional<std::int64_t> stored;
        Mode mode;
    };
    const Case cases[] = {{std::nullopt, Mode::Medium},
                          {-1, Mode::None},
                          {0, Mode::Large},
                          {1, Mode::Small},
                          {2, Mode::Medium},
                          {5, Mode::Medium}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "unset");
        if (c.stored)
            settings().set(platform::PropertyValue(*c.stored), "app.item-thumbnails");
        else
            settings().removeObject("app.item-thumbnails");
        ArticleCell::reloadThumbnailMode();
        EXPECT_EQ(ArticleCell::thumbnailMode(), c.mode);
    }
}

TEST_F(ArticleCellTest, TheHeightMemoIsKeptUntilTheWidthModeOrAFlagChanges) {
    auto row = ArticleListSourceObject::make(*add({"a", "A title"}), false);
    const std::vector<TextSize> sizes = {{400, 60}, {300, 80}, {200, 120}};
    ASSERT_TRUE(row->prepareTextSizes([&](std::string_view, double) { return sizes; }, 0, 0, false));

    ArticleCell::Layout layout;
    layout.textWidth = 400;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, false, false), 60);
    row->height = 999; // what a later pass answers tells whether it computed again
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, false, false), 999) << "the same figures use the memo";

    layout.textWidth = 300;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, false, false), 80) << "a new width computes again";
    row->height = 999;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, true, false), 80) << "hiding the previews computes again";
    row->height = 999;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, true, true), 80) << "the classic look computes again";
    row->height = 999;
    settings().set(platform::PropertyValue(std::int64_t{1}), "app.item-thumbnails");
    ArticleCell::reloadThumbnailMode();
    layout.isMedium = false;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, true, true), 80) << "a mode change computes again";
    layout.textWidth = 400;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, true, true), 68) << "small: at least the 48-point box and insets";
}

TEST_F(ArticleCellTest, ThumbnailsMakeRoomBelowInTheLargeModeAndBesideInTheMedium) {
    auto row = ArticleListSourceObject::make(*add({"t", "Pictured", "", 0, 0, false, "https://x.test/p.jpg"}), false);
    const std::vector<TextSize> sizes = {{400, 60}, {300, 70}, {200, 90}};
    ASSERT_TRUE(row->prepareTextSizes([&](std::string_view, double) { return sizes; }, 0, 0, false));
    ArticleCell::Layout layout;
    layout.textWidth = 400;
    layout.largeThumbnailHeight = 230;
    layout.mediumThumbnailWidth = 75;

    layout.isMedium = true;
    const double medium = ArticleCell::rowHeight(*row, layout, false, false);
    EXPECT_GE(medium, 10 + 5 + 70 + 10) << "the square and its insets";

    settings().set(platform::PropertyValue(std::int64_t{0}), "app.item-thumbnails");
    ArticleCell::reloadThumbnailMode();
    layout.isMedium = false;
    layout.isLarge = true;
    EXPECT_EQ(ArticleCell::rowHeight(*row, layout, false, false), 230 + 60);
}

TEST_F(ArticleCellTest, TheTextsFollowTheArticleAndReadArticlesAreDimmed) {
    struct Case {
        Article article;
        std::optional<bool> dimSetting;
        std::string title, text, header;
        bool dimmed;
    };
    const std::vector<Case> cases = {
        {{"read", "Read one"}, std::nullopt, "Read one", "The summary of read", "The Daily", true},
        {{"read-undimmed", "Read one"}, false, "Read one", "The summary of read-undimmed", "The Daily", false},
        {{"unread", "Fresh", "", 1}, std::nullopt, "Fresh", "The summary of unread", "The Daily", false},
        // Read in this session: the value is the session's generation, which keeps it in an unread list for now.
        {{"read-now", "Just read", "", Item::tempGeneration()},
         std::nullopt,
         "Just read",
         "The summary of read-now",
         "The Daily",
         true},
        {{"starred", "Kept", "", 0, 1}, std::nullopt, "Kept", "The summary of starred", "The Daily", false},
        {{"tagged", "Marked", "", 0, 0, true}, true, "Marked", "The summary of tagged", "The Daily", false},
        {{"untitled", "", "Ann Author"}, std::nullopt, "The summary of untitled", "", "Ann Author", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.article.extId);
        if (c.dimSetting)
            settings().set(platform::PropertyValue(*c.dimSetting), "app.item-dim-archived");
        else
            settings().removeObject("app.item-dim-archived");
        auto cell = show(*add(c.article));
        EXPECT_EQ(cell->computedTitle(), c.title);
        EXPECT_EQ(cell->computedText(), c.text);
        EXPECT_EQ(cell->computedHeaderLeading(), c.header);
        EXPECT_TRUE(cell->computedHeaderTrailing()) << "the time";
        EXPECT_EQ(cell->isDimmed(), c.dimmed);
        cell->setTitle("from outside");
        EXPECT_EQ(cell->title(), c.title) << "outside texts are ignored";
    }
}

TEST_F(ArticleCellTest, AFaviconForAnotherFaceOrFeedIsIgnoredAndTheSameArticleDoesNotRestart) {
    write([&] {
        auto stream = Streamable::fetchOrCreate<Feed>(m_user, "Daily", true, *database());
        stream->setLink("https://daily.example/feed");
        (void)database()->add(stream->representedObject());
        (void)database()->add(stream);
    });
    auto item = add({"f", "With icon"});
    auto cell = show(*item);
    const auto feedLink = cell->item()->data().feedLink;
    ASSERT_TRUE(feedLink);
    ui::Bitmap pixels;
    pixels.width = pixels.height = 2;
    pixels.pixels.assign(4, 0xff336699);
    const auto image = ui::Image::fromBitmap(pixels);
    cell->setImage(nullptr);
    cell->acceptFavicon(corekit::Appearance::dark()->items, *feedLink, image, false);
    EXPECT_FALSE(cell->image()) << "made for another appearance";
    cell->acceptFavicon(corekit::Appearance::current()->items, "https://other.example/", image, false);
    EXPECT_FALSE(cell->image()) << "another feed's";
    cell->acceptFavicon(corekit::Appearance::current()->items, *feedLink, image, false);
    EXPECT_EQ(cell->image(), image);

    const auto observer = cell->item();
    cell->setItemData(ArticleListSourceRow(ArticleListSourceObject::make(*item, false)));
    EXPECT_EQ(cell->item(), observer) << "the same article again keeps its observer";
}

} // namespace
} // namespace tarvel::lists
