/*
 * Checks the first half of an import: asking the previous version for its export, reading what it
 * wrote and offering the accounts found. A test stores the accounts that should count as present,
 * writes an export, opens the import page and then signals that the export is finished. What
 * follows is either the selection page or an alert and a return to the list. The compact layout is
 * checked on a selection page built directly, with no export behind it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/tests/ImportTestSupport.h"

namespace tarvel::setup::test {
namespace {

class ImportControllerTest : public ImportTest {
protected:
    // An account of the service stored as the setup would store it, marked deleted when asked.
    void storeAccount(const std::string& serviceId, const std::string& extId, bool deleted = false) {
        // Waits for the write to end, so the account is in the store before a page compares the
        // export with it.
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            // The store id comes from the service and the external id: "Feedbin" and "present"
            // make "Feedbin/present".
            auto user = std::make_shared<User>(database.object<Service>(serviceId), extId);
            user->setDeleted(deleted);
            ASSERT_TRUE(database.add(user).has_value());
        });
    }
};

// No export is written and no end of one is signalled, so the page has to stay in its waiting
// state: the link is opened by the first press alone, and the stack keeps its two pages, the list
// and this one.
TEST_F(ImportControllerTest, OpensThePreviousVersionOnceAndWaitsForItsExport) {
    auto page = openImportPage();
    ASSERT_TRUE(page);
    auto button = page->buttonCell()->button();
    ASSERT_TRUE(button->isEnabled());
    press(*page->buttonCell());
    EXPECT_EQ(launched, (std::vector<std::string>{"tarvel4export://go"}));
    EXPECT_FALSE(button->isEnabled()) << "a second press would start a second export";
    EXPECT_EQ(button->title(corekit::CoreControl::State::disabled), "Exporting from Tarvel 4\u2026");
    press(*page->buttonCell());
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "still waiting";
}

TEST_F(ImportControllerTest, OffersNewAccountsAndShowsPresentOnesSelectedAndDisabled) {
    // Export rows give id, external id, user name, service, title and the sharing-only flag. Two
    // of the ids are crossed on purpose: "Feedbin/present-old" has the external id "present" and
    // so is already here, while the row with the id "Feedbin/present" has "fresh" and so is new.
    storeAccount("Feedbin", "present");
    storeAccount("Feedbin", "gone", true);
    // The exported "id" is not what this program would call the account: the presence check must not trust it.
    writeExport({{"Feedbin/present-old", "present", "ann", "Feedbin", "Present", false},
                 {"Feedbin/gone", "gone", "bob", "Feedbin", "Deleted here", false},
                 {"Feedbin/present", "fresh", "cy", "Feedbin", "Fresh", false},
                 {"Local/L1", "L1", "dee", "Local", "Local one", false},
                 {"Local/missing", "missing", "eve", "Local", "No content", false}},
                {{"L1", {{feed("a", true), feed("b", false), feed("c", false), feed("d", false)}, {}}}});
    ASSERT_TRUE(openImportPage());
    auto select = exportDidFinish<SelectPage>();
    ASSERT_TRUE(select);

    std::vector<std::string> offered, present;
    for (const auto& user : select->backupUsers())
        offered.push_back(user.title);
    for (const auto& user : select->backupUsersExisting())
        present.push_back(user.title);
    EXPECT_EQ(offered, (std::vector<std::string>{"Deleted here", "Fresh", "Local one"}))
        << "a deleted account is offered again; a local one without its content is not offered";
    EXPECT_EQ(present, (std::vector<std::string>{"Present"}));

    std::vector<std::string> keys;
    for (const auto& row : rows(*select))
        keys.push_back(row->key());
    // Account rows are keyed by the id this program forms, not by the exported one, so the account
    // exported as "Feedbin/present" appears as "Feedbin/fresh". Both sections open with a header
    // of the same key, so "add-account" can't serve to find one of them.
    EXPECT_EQ(keys, (std::vector<std::string>{"add-account", "Feedbin/gone", "Feedbin/fresh", "Local/L1", "space",
                                              "import", "space", "add-account", "Feedbin/present"}));
    // Four feeds are exported, but only "a" was made with true, and only that one is counted. One
    // takes the singular "stream", zero the plural "articles".
    EXPECT_EQ(toggleRow(*select, "Local/L1")->button()->text.value_or(""), "dee with 1 stream and 0 starred articles");
    EXPECT_EQ(toggleRow(*select, "Feedbin/fresh")->button()->text.value_or(""), "cy");
    auto shown = toggleRow(*select, "Feedbin/present")->button();
    EXPECT_TRUE(shown->isSelected());
    EXPECT_FALSE(shown->isEnabled());

    // Index 5 is the "import" row in the order checked above; another offered account would move
    // it.
    auto import = select->formView()->cells()[5];
    auto importButton = std::dynamic_pointer_cast<forms::FormView::ButtonCell>(import)->button();
    EXPECT_FALSE(importButton->isEnabled()) << "nothing chosen yet";
    // The button follows the number of chosen accounts both ways, so the row is pressed twice.
    auto fresh = toggleRow(*select, "Feedbin/fresh");
    press(*fresh);
    EXPECT_TRUE(fresh->button()->isSelected());
    EXPECT_TRUE(importButton->isEnabled());
    press(*fresh);
    EXPECT_FALSE(importButton->isEnabled()) << "the only choice taken back";
}

TEST_F(ImportControllerTest, AnExportWithNothingToOfferSaysSoAndReturnsToTheList) {
    storeAccount("Feedbin", "here");
    struct Case {
        const char* name;
        std::optional<std::string> usersJson; // none: no file
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    // Each export fails at a different point, yet all must end in the same alert. "A key missing"
    // lacks only "username". "Every account present" needs the account stored above. The last case
    // puts well-formed content exactly where its external id points, so the account is left out
    // because of the name and not for want of a file.
    const Case cases[] = {
        {"no users.json", std::nullopt},
        {"not JSON", "[{\"id\": "},
        {"a key missing", R"([{"id": "Feedbin/x", "extId": "x", "serviceId": "Feedbin", "title": "X",
                              "sharingOnly": false}])"},
        {"no account", "[]"},
        {"every account present", R"([{"id": "Feedbin/here", "extId": "here", "username": "", "serviceId":
                                       "Feedbin", "title": "Here", "sharingOnly": false}])"},
        {"local content unreadable",
         R"([{"id": "Local/a", "extId": "a", "username": "", "serviceId": "Local",
                                          "title": "A", "sharingOnly": false}])",
         {{"a.json", "{\"feeds\": 1}"}}},
        {"a name reaching out of the folder",
         R"([{"id": "Local/x", "extId": "../x", "username": "", "serviceId":
                                                   "Local", "title": "X", "sharingOnly": false}])",
         {{"../x.json", R"({"feeds": [], "starredItems": []})"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is made anew for each case, so a users.json from the case before can't be
        // read again.
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        if (c.usersJson)
            std::ofstream(folder() / "users.json") << *c.usersJson;
        for (const auto& [name, text] : c.files)
            std::ofstream(folder() / name) << text;
        ASSERT_TRUE(openImportPage());
        // Cleared after the page is open and before the signal, so the list compared below holds
        // just what this export caused.
        alerts.clear();
        // Posted directly, because the helper used for a successful export waits for a selection
        // page that must not come here.
        platform::NotificationCenter::defaultCenter().post(std::string(kDidExportFromTarvel4Notification));
        ASSERT_TRUE(runMainUntil([&] { return !alerts.empty(); }));
        EXPECT_EQ(alerts, (std::vector<std::string>{"No accounts found"}));
        EXPECT_EQ(navigation->viewControllers().size(), 2u) << "no selection page";
        // The alert comes up while the import page is still on the stack; the return to the list
        // needs a little more time on the main loop.
        wait(0.1);
        EXPECT_TRUE(backAtTheList());
    }
}

} // namespace
} // namespace tarvel::setup::test

namespace tarvel::setup::test {
namespace {

TEST_F(ImportControllerTest, InACompactLayoutTheHeadersGiveWayToSpacers) {
    auto page = SelectPage::create({{"Feedbin/a", "a", "ann", "Feedbin", "A", false}},
                                   {{"Feedbin/b", "b", "bob", "Feedbin", "B", false}}, {}, true);
    std::vector<std::pair<std::string, std::optional<double>>> spacers;
    for (const auto& row : rows(*page)) {
        EXPECT_NE(row->key(), "add-account") << "no header";
        if (auto space = std::dynamic_pointer_cast<forms::FormView::SpaceCell>(row))
            spacers.emplace_back(space->key(), space->spaceHeight());
    }
    using Spacer = std::pair<std::string, std::optional<double>>;
    // The spacers with an empty key stand first and last, where the wide layout has its two
    // headers. The two named "space" surround the import button in both layouts.
    EXPECT_EQ(spacers, (std::vector<Spacer>{{"", 8}, {"space", 8}, {"space", 8}, {"", 8}}));
}

} // namespace
} // namespace tarvel::setup::test
