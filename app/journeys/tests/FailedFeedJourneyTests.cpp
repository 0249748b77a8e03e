#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"
#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Store.h"
#include "store/Stream.h"

namespace tarvel::test {
namespace {

// Red enough to be the error item's badge, not the grey of the bar's icons.
bool isRed(unsigned colour) {
    const int red = (colour >> 16) & 0xff, green = (colour >> 8) & 0xff, blue = colour & 0xff;
    return red > green + 80 && red > blue + 80;
}

class FailedFeed : public Journey {
protected:
    // The red points of a part of the content.
    int redIn(const Picture& shown, int left, int top, int width, int height) const {
        int red = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                red += isRed(colour(shown, x, y)) ? 1 : 0;
        return red;
    }
    // The "request-error" the store keeps for the account's one feed, read after the quit.
    std::optional<std::string> storedError() const {
        Store::setUpConfiguration();
        auto opened = platform::Database::open(*Store::configuration());
        if (!opened) {
            ADD_FAILURE() << "cannot open the store: " << opened.error().message;
            return std::nullopt;
        }
        auto& database = **opened;
        std::optional<std::string> error;
        database.read([&] {
            for (const auto& stream : database.query<Stream>())
                if (std::dynamic_pointer_cast<Feed>(stream->representedObject()))
                    error = stream->dataValue("request-error");
        });
        return error;
    }
};

// A feed whose server answers its refresh with an empty 404, as a feed that moved away does: the error item shows
// in the sidebar by itself, and its page lists the feed.
TEST_F(FailedFeed, AFeedAnswering404ShowsTheErrorItemAndItsPageListsIt) {
    // The subscribe sheet's look finds the feed; every request after it is refused.
    const auto document = fileBytes(fixturePath("feeds") / "donthitsave.xml");
    feeds.handle("GET", "/feeds/moved.xml", [&](const FakeServer::Request& request) {
        if (request.turn == 0)
            return FakeServer::Response{.body = document, .contentType = "application/xml"};
        return FakeServer::Response{.status = 404};
    });
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("moved.xml"));
    // The bar's error item, left of its sync button.
    waitFor("error-item", [&](const Picture& shown) { return redIn(shown, 188, 12, 24, 20) > 20; });
    ASSERT_FALSE(HasFatalFailure());

    // The page over the dimmed window: the feed's title and error, and its red Unsubscribe button.
    clickFor(199, 21, "failed-feeds", [&](const Picture& shown) {
        return isDimmed(shown) && ink(shown, 355, 205, 200, 30, colour(shown, 600, 600)) > 100 &&
               redIn(shown, 360, 250, 120, 45) > 30;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storedError(), "The server answered with status 404.");
}

} // namespace
} // namespace tarvel::test
