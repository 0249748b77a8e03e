// The folder editor over a store in a temporary folder with a connector that writes its calls down: the feed list
// and caption, renaming (refused names keep it open), deleting after the question, and the offline alert.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "setup/editors/EditFolderController.h"
#include "setup/tests/EditorTestSupport.h"

namespace tarvel::setup {
namespace {

using forms::FormView;

// Runs the folder editor from opening to closing and checks what it sends. Each test opens it over
// the shared window with open(), reads its rows or acts on them, then compares the connector's
// recorded calls and whether the editor is still presented. SetUp stores the one folder that the
// tests share, and what they put in it decides the rows and the caption. Alerts arrive through the
// main queue, so a test drains that queue before it reads alerts and picks a button with answer().
class EditFolderTest : public test::EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        folder = addRow<Folder>("Reading");
    }
    // The network check is replaced by a closure that reads the offline flag each time it is
    // asked, so the flag counts as it stands at the moment of saving. Another call replaces the
    // container held by the fixture.
    std::shared_ptr<EditFolderController::Editor> open() {
        container = EditFolderController::create(connector, folder);
        present(container);
        auto editor = container->editorController();
        editor->isNetworkUnavailable = [this] { return offline; };
        return editor;
    }
    // Gives nullopt both for an item of another type and for a label without text, so a comparison
    // with a caption fails in either case.
    std::optional<std::string> caption(EditFolderController::Editor& editor) {
        auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(editor.makeTitleItem());
        return title ? title->labels()->regularCaption->text() : std::nullopt;
    }
    std::shared_ptr<FormView::TextFieldCell> nameField(EditFolderController::Editor& editor) {
        return test::rowWithKey<FormView::TextFieldCell>(editor, "title");
    }

    std::shared_ptr<Stream> folder;
    std::shared_ptr<EditFolderController> container;
    bool offline = false;
};

TEST_F(EditFolderTest, ListsTheFeedsAsAFileBrowserSortsThemForReadingOnly) {
    {
        auto editor = open();
        EXPECT_EQ(caption(*editor), std::optional<std::string>("0 Feeds"));
        // Both headers carry the key "header-name"; the second one heads the feeds and comes last
        // because no feed row follows it.
        EXPECT_EQ(test::rowKeys(*editor),
                  (std::vector<std::string>{"header-name", "title", "pre-del", "delete", "header-name"}))
            << "the Feeds header even with no feed under it";
        pressItem(*editor, "close.*");
    }
    // Feeds go in as 10, 9, b, A, which is not the expected order, so the list can only match if
    // the editor sorts.
    const auto nine = addFeed("Folder 9", "https://nine.example/feed");
    putIn(*folder, *addFeed("Folder 10"));
    putIn(*folder, *nine);
    putIn(*folder, *addFeed("b"));
    putIn(*folder, *addFeed("A"));
    auto orphan = addFeed("Orphan");
    putIn(*folder, *orphan);
    // Only the feed's own row goes; the folder still refers to it. That gives five feeds in the
    // caption but four rows below.
    write([&] { database()->remove(std::vector{database()->object<Stream>(orphan->id())}); });

    auto editor = open();
    EXPECT_EQ(caption(*editor), std::optional<std::string>("5 Feeds")) << "a feed without its row still counts";
    std::vector<std::string> titles;
    // The cast picks out the feed rows, since headers, the name field and the delete button are
    // other cell types.
    for (const auto& cell : editor->formView()->cells())
        if (auto row = std::dynamic_pointer_cast<FormView::MultiButtonCell>(cell)) {
            titles.push_back(row->button()->shownTitle().value_or(""));
            EXPECT_FALSE(row->button()->isEnabled());
            EXPECT_EQ(row->button()->decoration, corekit::CoreMultiButton::Decoration::none);
        }
    // Case is ignored, so "A" precedes "b", and digits compare as numbers, so 9 precedes 10; by
    // characters "Folder 10" would come first.
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "b", "Folder 9", "Folder 10"}));
    auto row = test::rowWithKey<FormView::MultiButtonCell>(*editor, nine->id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->button()->text, std::optional<std::string>("https://nine.example/feed"));
}

TEST_F(EditFolderTest, TheCaptionSaysOneFeedInTheSingular) {
    putIn(*folder, *addFeed("Only"));
    auto editor = open();
    EXPECT_EQ(caption(*editor), std::optional<std::string>("1 Feed"));
}

TEST_F(EditFolderTest, SaveRenamesWithTheNameAsTypedAndIgnoresABlankOne) {
    struct Case {
        const char* what;
        std::optional<std::string> typed;
        std::vector<std::string> calls;
    };
    // An empty call list means the editor closes without renaming. In the last case two spaces
    // follow the id: one separates the words of the record, the other belongs to " Later ".
    const Case cases[] = {
        {"untouched", std::nullopt, {}},
        {"erased", "", {}},
        {"blank", "   ", {}},
        {"spaces kept", " Later ", {"rename " + folder->id() + "  Later "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The connector is shared by all the cases, so calls left from the previous one would
        // spoil the comparison.
        connector->requests.clear();
        auto editor = open();
        if (c.typed)
            test::typeText(*nameField(*editor), *c.typed);
        editor->save();
        EXPECT_EQ(connector->requests, c.calls);
        EXPECT_FALSE(isPresented());
    }
}

TEST_F(EditFolderTest, ARefusedNameKeepsTheEditorOpenForAnotherTry) {
    connector->acceptsRename = false;
    auto editor = open();
    test::typeText(*nameField(*editor), "Taken");
    editor->save();
    EXPECT_TRUE(isPresented());
    EXPECT_EQ(nameField(*editor)->textField()->stringValue(), "Taken");
    // The same editor is used again, now through its bar item instead of save(). The refused
    // attempt was recorded too, so the final list holds both names in order.
    connector->acceptsRename = true;
    test::typeText(*nameField(*editor), "Free");
    EXPECT_TRUE(pressItem(*editor, "ok.editor"));
    EXPECT_EQ(connector->requests,
              (std::vector<std::string>{"rename " + folder->id() + " Taken", "rename " + folder->id() + " Free"}));
    EXPECT_FALSE(isPresented());
}

TEST_F(EditFolderTest, DeleteAsksFirstAndWorksOffline) {
    // Set to show that deleting, unlike saving a new name, does not stop at the network check.
    offline = true;
    auto editor = open();
    auto deleteRow = test::rowWithKey<FormView::ButtonCell>(*editor, "delete");
    ASSERT_TRUE(deleteRow);
    deleteRow->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    // The question is scheduled, not shown inside the button's action; without draining, alerts
    // would still be empty.
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0],
              (forms::CoreAlert::Request{"Are you sure you want to delete this folder?",
                                         "Feeds in this folder won't be deleted.", "Delete Folder", "Cancel"}));
    answer(false);
    EXPECT_TRUE(connector->requests.empty());
    EXPECT_TRUE(isPresented()) << "Cancel keeps the editor";

    // Asks a second time without the button; only the accepted question reaches the connector, so
    // one delete is recorded.
    editor->confirmDelete();
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    answer(true);
    EXPECT_EQ(connector->requests, std::vector<std::string>{"delete " + folder->id()});
    EXPECT_FALSE(isPresented());
}

TEST_F(EditFolderTest, OfflineSaveSaysUnableToEditAndRenamesNothing) {
    offline = true;
    auto editor = open();
    test::typeText(*nameField(*editor), "Renamed");
    // Return takes the same path as Save, including the network check. The missing cancel title
    // leaves OK as the alert's sole button, and answering it closes the editor with the typed name
    // dropped.
    EXPECT_TRUE(container->viewControllers().front()->handleReturnKey());
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Unable to Edit");
    EXPECT_EQ(alerts[0].cancel, std::nullopt);
    answer(true);
    EXPECT_TRUE(connector->requests.empty());
    EXPECT_FALSE(isPresented());
}

} // namespace
} // namespace tarvel::setup
