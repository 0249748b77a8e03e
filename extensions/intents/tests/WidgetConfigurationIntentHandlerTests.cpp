#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/intents/WidgetConfigurationIntentHandler.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::intents {
namespace {

using platform::PropertyValue;

PropertyValue widgetEntry(const char* id, const char* title, const char* type) {
    return PropertyValue::Dictionary{{"id", id}, {"title", title}, {"type", type}};
}

struct OptionLine {
    std::string title;
    std::optional<std::string> subtitle;
    bool operator==(const OptionLine&) const = default;
};

std::vector<OptionLine> lines(const std::vector<WidgetUser>& options) {
    std::vector<OptionLine> shown;
    for (const auto& option : options)
        shown.push_back({option.displayString, option.subtitle});
    return shown;
}

TEST(WidgetConfigurationIntentHandler, OffersTheProgramsListsSortedAndTitledByTheirAccounts) {
    auto& suite = ext::sharedGroupDefaults();
    suite.set(
        PropertyValue::Array{
            widgetEntry("Cloud/u1", "Mine", "User"),
            PropertyValue(5),
            PropertyValue::Dictionary{{"id", "Local/2"}, {"title", "No type"}},
            PropertyValue::Dictionary{{"id", "Local/3"}, {"title", 3}, {"type", "User"}},
            widgetEntry("Local/1", "Here", "User"),
        },
        "widget-users");
    suite.set(
        PropertyValue::Array{
            widgetEntry("Cloud/u1/Feed/z", "Zebra", "Feed"),
            widgetEntry("Cloud/u1/Feed/b1", "banana", "Feed"),
            widgetEntry("Cloud/u2/Feed/c", "apple", "Feed"),
            widgetEntry("Cloud/u1/Feed/b2", "banana", "Feed"),
            widgetEntry("TheOldReader/9/Feed/q", "queue", "Feed"),
            widgetEntry("Local/1/Folder/f", "Folder", "Folder"),
            widgetEntry("Local/1/Tag/t", "tag", "Tag"),
            widgetEntry("Local/1/SavedSearch/s", "search", "SavedSearch"),
            widgetEntry("Local/1/Playlist/p", "odd", "Playlist"),
        },
        "widget-streams");

    const WidgetConfigurationIntentHandler handler;
    const auto sections = handler.provideAccountOptions();
    ASSERT_EQ(sections.size(), 6u);
    std::vector<std::optional<std::string>> titles;
    for (const auto& section : sections)
        titles.push_back(section.title);
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{std::nullopt, "Accounts", "Folders", "Searches", "Tags",
                                                               "Feeds"}));
    EXPECT_EQ(sections[0].options, std::vector<WidgetUser>{handler.defaultAccount()});
    EXPECT_EQ(handler.defaultAccount(), (WidgetUser{"all", "All", "Display articles from all accounts", std::nullopt}));

    EXPECT_EQ(lines(sections[1].options), (std::vector<OptionLine>{{"Mine", "Feeds (Cloud Sync)"}, {"Here", "Local"}}))
        << "entries that are not dictionaries of texts with all three keys are skipped";
    EXPECT_EQ(lines(sections[2].options), (std::vector<OptionLine>{{"Folder", "Here"}}));
    EXPECT_EQ(lines(sections[3].options), (std::vector<OptionLine>{{"search", "Here"}}));
    EXPECT_EQ(lines(sections[4].options), (std::vector<OptionLine>{{"tag", "Here"}}));
    // By the locale's collation, not by bytes; equal titles keep their stored order; an account that is not listed
    // leaves its service's name.
    EXPECT_EQ(lines(sections[5].options), (std::vector<OptionLine>{{"apple", "Feeds (Cloud Sync)"},
                                                                   {"banana", "Mine"},
                                                                   {"banana", "Mine"},
                                                                   {"queue", "The Old Reader"},
                                                                   {"Zebra", "Mine"}}));
    EXPECT_EQ(sections[5].options[1].identifier, "Cloud/u1/Feed/b1");
    EXPECT_EQ(sections[5].options[0].type, "Feed");
    EXPECT_FALSE(sections[1].options[0].type);
}

TEST(WidgetConfigurationIntentHandler, ServiceNamesComeFromTheTextBeforeTheFirstSlash) {
    EXPECT_EQ(serviceDisplayName("ReadLater/default"), "Read Later (Cloud Sync)");
    EXPECT_EQ(serviceDisplayName("BazQuxReader"), "BazQux Reader");
    EXPECT_EQ(serviceDisplayName("FeedWrangler/1/Feed/2"), "Feed Wrangler");
    EXPECT_EQ(serviceDisplayName("Feedly/abc"), "Feedly");
    EXPECT_EQ(serviceDisplayName(""), "");
}

} // namespace
} // namespace tarvel::intents
