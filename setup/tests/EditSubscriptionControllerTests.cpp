// The subscription editor over a store in a temporary folder with a connector that writes its calls down: the rows
// it builds, what Save hands the connector, single-folder accounts, the offline alert and closing.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "setup/editors/EditFolderController.h"
#include "setup/editors/EditSubscriptionController.h"
#include "setup/editors/EditorPresentation.h"
#include "setup/tests/EditorTestSupport.h"

namespace tarvel::setup {
namespace {

using forms::FormView;

// Checks how the subscription editor turns typed text and checked folder rows into one edit call.
// Each test opens the editor for a feed that starts in News and not in Tech, changes fields or
// rows, saves, and compares the connector's record with a line built by edit(). Flags on the
// connector choose the kind of account and must be set before open(), because the rows are built
// from them. Closing and alerts run through animations and the main queue, which the tests settle
// or drain before looking.
class EditSubscriptionTest : public test::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        news = addRow<Folder>("News");
        tech = addRow<Folder>("Tech");
        feed = addFeed("Example Feed", "https://www.example.org/feed.xml");
        // This one membership is the base for the expected differences: checking Tech gives
        // add=[Tech], and unchecking News gives remove=[News].
        putIn(*news, *feed);
    }
    // The editor for the feed, presented over the window.
    std::shared_ptr<EditSubscriptionController::Editor> open() {
        container = EditSubscriptionController::create(connector, feed);
        present(container);
        auto editor = container->editorController();
        // Read when the editor asks, not when it opens, so it follows the fixture's flag.
        editor->isNetworkUnavailable = [this] { return offline; };
        return editor;
    }
    std::shared_ptr<FormView::MultiButtonCell> folderRow(EditSubscriptionController::Editor& editor,
                                                         const Stream& folder) {
        // Folder rows are keyed by the folder's id, while the fixed rows have literal keys such as
        // "title" and "new-folder".
        return test::rowWithKey<FormView::MultiButtonCell>(editor, folder.id());
    }
    std::shared_ptr<FormView::TextFieldCell> field(EditSubscriptionController::Editor& editor, const char* key) {
        return test::rowWithKey<FormView::TextFieldCell>(editor, key);
    }
    // Builds the record expected for one save. A "-" marks a title or new folder that is not sent,
    // and folders appear by title in brackets, so a save without changes reads title=- new=-
    // add=[] remove=[].
    std::string edit(const std::string& title, const std::string& newFolder, const std::string& add,
                     const std::string& remove) const {
        return "edit " + feed->id() + " title=" + title + " new=" + newFolder + " add=" + add + " remove=" + remove;
    }

    std::shared_ptr<Stream> news, tech, feed;
    std::shared_ptr<EditSubscriptionController> container;
    bool offline = false;
};

TEST_F(EditSubscriptionTest, ListsTheAccountsFoldersByLowercasedTitleWithTheFeedsOwnChecked) {
    addRow<Folder>("beta");
    addRow<Folder>("Alpha");
    addRow<Folder>("alpha2");
    addRow<Folder>("Folder 9");
    addRow<Folder>("Folder 10");
    addRow<Folder>("   ");           // blank: no row
    addRow<Folder>("Hidden", false); // unlisted: no row
    auto editor = open();
    std::vector<std::string> titles;
    for (const auto& row : editor->folderCells())
        titles.push_back(row->button()->shownTitle().value_or(""));
    // Lowercasing puts "beta" before "News", and "folder 10" precedes "folder 9" because '1' sorts
    // before '9'. The folder editor's feed list orders the same numbers the other way round.
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "alpha2", "beta", "Folder 10", "Folder 9", "News", "Tech"}))
        << "plain order of the lowercased titles, digits as characters";
    EXPECT_TRUE(folderRow(*editor, *news)->button()->isSelected());
    EXPECT_FALSE(folderRow(*editor, *tech)->button()->isSelected());
    const auto keys = test::rowKeys(*editor);
    // Must hold before the next line takes begin() + 4, which would run past the end of a shorter
    // list. The folder rows come after these four.
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 4),
              (std::vector<std::string>{"header-name", "title", "header-folders", "new-folder"}));
    EXPECT_EQ(field(*editor, "title")->textField()->stringValue(), "Example Feed");

    auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(editor->makeTitleItem());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->labels()->regularCaption->text(), std::optional<std::string>("example.org/feed.xml"));
}

TEST_F(EditSubscriptionTest, AnAccountWithoutFoldersOffersOnlyTheName) {
    // News and Tech are still in the store, yet neither their rows nor the header and the field
    // for a new folder are built.
    connector->folders = false;
    auto editor = open();
    EXPECT_EQ(test::rowKeys(*editor), (std::vector<std::string>{"header-name", "title"}));
}

TEST_F(EditSubscriptionTest, SaveSendsTheChosenFoldersAndTheTitleAsTyped) {
    struct Case {
        const char* what;
        std::optional<std::string> typed;
        // A click toggles the row: on News it takes the feed out of its folder, on Tech it adds
        // one.
        bool clickNews, clickTech;
        std::string title, add, remove;
    };
    // Typing counts as a change even if the text ends up equal to the old name, whereas an empty
    // or blank name is treated as no new name. The folder lists hold only differences from the
    // current membership, so moving from News to Tech is add=[Tech] with remove=[News].
    const Case cases[] = {
        {"nothing changed: two empty arrays", std::nullopt, false, false, "-", "[]", "[]"},
        {"a new name", "Renamed", false, false, "Renamed", "[]", "[]"},
        {"spaces around the name are kept", "  Spaced  ", false, false, "  Spaced  ", "[]", "[]"},
        {"the old name retyped is sent", "Example Feed", false, false, "Example Feed", "[]", "[]"},
        {"a name erased", "", false, false, "-", "[]", "[]"},
        {"a blank name", " \t ", false, false, "-", "[]", "[]"},
        {"one folder added", std::nullopt, false, true, "-", "[Tech]", "[]"},
        {"the current folder taken away", std::nullopt, true, false, "-", "[]", "[News]"},
        {"moved from one to the other", "Moved", true, true, "Moved", "[Tech]", "[News]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connector->requests.clear();
        auto editor = open();
        if (c.typed)
            test::typeText(*field(*editor, "title"), *c.typed);
        if (c.clickNews)
            test::click(*folderRow(*editor, *news));
        if (c.clickTech)
            test::click(*folderRow(*editor, *tech));
        editor->save();
        // Exactly one call is expected even when nothing changed, where the folder editor would
        // send none. The cases also rely on a save leaving the store alone: the feed is still in
        // News each time.
        EXPECT_EQ(connector->requests, std::vector<std::string>{edit(c.title, "-", c.add, c.remove)});
        EXPECT_FALSE(isPresented()) << "closes without waiting";
    }
}

TEST_F(EditSubscriptionTest, ANewFolderNamedLikeAnExistingOneChoosesThatFolder) {
    struct Case {
        const char* what;
        std::string typed;
        std::string newFolder, add;
    };
    // Shares its title with a typed name below, so a lookup by title that did not tell folders
    // from feeds would choose this row.
    addFeed("Podcasts"); // a feed's row, not a folder
    // A match turns the typed name into a chosen folder: "Tech" moves from new to add, and "News"
    // leaves both empty because the feed is already there. Without a match the text goes out with
    // its spaces.
    const Case cases[] = {
        {"an existing folder's title adds it", "Tech", "-", "[Tech]"},
        {"the feed's own folder adds nothing", "News", "-", "[]"},
        {"a new name is sent as typed", " Later ", " Later ", "[]"},
        {"a title that belongs to a feed is a new folder", "Podcasts", "Podcasts", "[]"},
        {"a blank name is no folder", "   ", "-", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connector->requests.clear();
        auto editor = open();
        test::typeText(*field(*editor, "new-folder"), c.typed);
        editor->save();
        EXPECT_EQ(connector->requests, std::vector<std::string>{edit("-", c.newFolder, c.add, "[]")});
    }
}

TEST_F(EditSubscriptionTest, MultipleFoldersKeepTheChoiceBesideATypedNewFolder) {
    auto editor = open();
    test::click(*folderRow(*editor, *tech));
    test::typeText(*field(*editor, "new-folder"), "Fresh");
    // Typing leaves the rows alone when an account allows several folders, so the checked folder
    // and the new one travel in the same call.
    EXPECT_TRUE(folderRow(*editor, *tech)->button()->isSelected());
    editor->save();
    EXPECT_EQ(connector->requests, std::vector<std::string>{edit("-", "Fresh", "[Tech]", "[]")});
}

TEST_F(EditSubscriptionTest, SingleFolderAccountsMoveTheFeedRatherThanAddingAFolder) {
    // Holds for all the blocks below, each of which opens a fresh editor with News checked again.
    connector->multipleFolders = false;
    {
        SCOPED_TRACE("another folder replaces the current one");
        auto editor = open();
        test::click(*folderRow(*editor, *tech));
        // Checking Tech has unchecked News, and this is where remove=[News] comes from in the
        // saved call.
        EXPECT_FALSE(folderRow(*editor, *news)->button()->isSelected());
        editor->save();
        // The records are not cleared between blocks, so only the latest one is compared.
        EXPECT_EQ(connector->requests.back(), edit("-", "-", "[Tech]", "[News]"));
    }
    {
        SCOPED_TRACE("clicking the chosen folder again leaves the feed in none");
        auto editor = open();
        test::click(*folderRow(*editor, *news));
        EXPECT_FALSE(folderRow(*editor, *news)->button()->isSelected());
        editor->save();
        EXPECT_EQ(connector->requests.back(), edit("-", "-", "[]", "[News]"));
    }
    {
        SCOPED_TRACE("typing a new folder clears the rows; a click clears the field");
        auto editor = open();
        auto newFolder = field(*editor, "new-folder");
        test::typeText(*newFolder, "Fresh");
        EXPECT_FALSE(folderRow(*editor, *news)->button()->isSelected());
        // The field and the rows exclude each other in both directions. Typing "Fresh" has just
        // unchecked News, and this click empties the field, so the save sends a plain move to Tech
        // and no new folder.
        test::click(*folderRow(*editor, *tech));
        EXPECT_EQ(newFolder->textField()->stringValue(), "");
        EXPECT_FALSE(editor->newFolder().has_value());
        editor->save();
        EXPECT_EQ(connector->requests.back(), edit("-", "-", "[Tech]", "[News]"));
    }
    {
        SCOPED_TRACE("an existing folder's title typed moves the feed into it");
        auto editor = open();
        // Typing unchecks News before the name is matched to Tech on saving, which makes this a
        // move; with several folders allowed the same text would only add Tech.
        test::typeText(*field(*editor, "new-folder"), "Tech");
        editor->save();
        EXPECT_EQ(connector->requests.back(), edit("-", "-", "[Tech]", "[News]"));
    }
}

TEST_F(EditSubscriptionTest, OfflineSaveSaysUnableToEditSendsNothingAndClosesAfterOK) {
    offline = true;
    auto editor = open();
    test::typeText(*field(*editor, "title"), "Renamed");
    editor->save();
    EXPECT_TRUE(alerts.empty()) << "scheduled on the main loop, not shown inside the action";
    // Runs the scheduled alert; the size check after it guards the access to alerts[0].
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (forms::CoreAlert::Request{"Unable to Edit", "The Internet connection appears to be offline.",
                                                    "OK", std::nullopt}));
    EXPECT_TRUE(isPresented()) << "open behind the alert";
    // OK is the only choice, and after it the editor closes without sending the new title.
    answer(true);
    EXPECT_TRUE(connector->requests.empty());
    EXPECT_FALSE(isPresented());
}

TEST_F(EditSubscriptionTest, TheBarItemsAndReturnActOnlyOnThePinnedEditor) {
    auto editor = open();
    EXPECT_EQ(editor->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"close.*", "title.editor", "ok.editor"}));
    EXPECT_FALSE(editor->hasToolbar());
    EXPECT_FALSE(pressItem(*editor, "add.editor")) << "not the editor's item";
    EXPECT_TRUE(pressItem(*editor, "close.*"));
    EXPECT_TRUE(connector->requests.empty()) << "close does not save";
    EXPECT_FALSE(isPresented());

    // This editor is never put into a container. Loading its view builds the form, but its OK item
    // finds no navigation to act in, so the press reports false and nothing is saved.
    auto loose = std::make_shared<EditSubscriptionController::Editor>(connector, feed);
    loose->view();
    EXPECT_FALSE(pressItem(*loose, "ok.editor")) << "outside a navigation the bar items are not the editor's";
    EXPECT_TRUE(connector->requests.empty());

    // A new editor is needed because the first one was closed above. From here each opened editor
    // saves once: one by the OK item and two by Return, which makes three calls at the end.
    editor = open();
    EXPECT_TRUE(pressItem(*editor, "ok.editor"));
    EXPECT_EQ(connector->requests.size(), 1u);
    for (const char* key : {"title", "new-folder"}) {
        SCOPED_TRACE(key);
        editor = open();
        // Emits the signal that GTK sends for Return in an entry, so the test needs no real key
        // event.
        g_signal_emit_by_name(test::editable(*field(*editor, key)), "activate"); // Return in the field
        // Lets the closing animation finish before the editor is expected to be gone.
        springs.settle();
        EXPECT_FALSE(isPresented()) << "saved and closed";
    }
    EXPECT_EQ(connector->requests.size(), 3u);
}

TEST_F(EditSubscriptionTest, TheSidebarsEntriesOpenAnEditorOnlyForRowsThatAreThere) {
    // The functions below receive only ids, not a connector, so a recording one is registered for
    // the account's service before they are called.
    ServiceConnector::registerClass("Tarvel.ServiceFeedly", [](const User& user) {
        return ServiceConnector::create<test::RecordingConnector>(user);
    });
    // Two ways to miss: a known account with a feed id that no row has, then an unknown account
    // with the id of a real folder.
    presentSubscriptionEditor(*root, m_user->id(), feed->id() + "-gone");
    presentFolderEditor(*root, "Feedly/nobody", news->id());
    springs.settle();
    EXPECT_FALSE(isPresented()) << "a missing row or account opens nothing";

    presentSubscriptionEditor(*root, m_user->id(), feed->id());
    springs.settle();
    // Stops the test before front() is called on an empty list.
    ASSERT_EQ(root->presentedViewControllers().size(), 1u);
    auto shown = std::dynamic_pointer_cast<EditSubscriptionController>(root->presentedViewControllers().front());
    ASSERT_TRUE(shown);
    // The feed's title in the field shows that the id led to the right row, not merely to an
    // editor of the right type.
    EXPECT_EQ(
        test::rowWithKey<FormView::TextFieldCell>(*shown->editorController(), "title")->textField()->stringValue(),
        "Example Feed");
    shown->editorController()->close();
    // The first editor has to be gone before the folder editor opens, or the count of one below
    // would not hold.
    springs.settle();

    presentFolderEditor(*root, m_user->id(), news->id());
    springs.settle();
    ASSERT_EQ(root->presentedViewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<EditFolderController>(root->presentedViewControllers().front()));
}

} // namespace
} // namespace tarvel::setup
