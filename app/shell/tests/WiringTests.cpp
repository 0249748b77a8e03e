/*
 * Checks that installing the wiring registers the Twitter service class and the user lookup for
 * icons, and that a profile address gets a route while a single post does not.
 */
#include <gtest/gtest.h>

#include "app/shell/Wiring.h"
#include "feeds/SocialFeedRoute.h"
#include "sync/ServiceConnector.h"
#include "web/SiteIconCache.h"

namespace tarvel::app {
namespace {

TEST(WiringTest, TheTwitterAccountServesTimelinesAndProfilePictures) {
    // The lookup is static state, so it has to be absent first for the last check to credit
    // install().
    EXPECT_FALSE(web::SiteIconCache::hasTwitterUserLookup());
    Wiring{}.install();
    EXPECT_TRUE(ServiceConnector::isRegisteredClass("Tarvel.ServiceTwitter"));
    const auto route = SocialFeedRoutes::route("https://twitter.com/first_user");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name, "Twitter");
    EXPECT_FALSE(SocialFeedRoutes::route("https://twitter.com/first_user/status/1")) << "a page, not a timeline";
    EXPECT_TRUE(web::SiteIconCache::hasTwitterUserLookup());
}

} // namespace
} // namespace tarvel::app
