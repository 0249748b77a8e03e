// The article tag editor and the tag choice on saving over a store in a temporary folder, with a test connector
// whose runs are written down: the rows, what OK hands on (one pending tag edit and an edit-only run, or the
// completion's strings), single choice, and closing without saving.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "setup/editors/AddTagOnSaveController.h"
#include "setup/editors/EditTagController.h"
#include "setup/tests/EditorTestSupport.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Tag.h"

namespace tarvel::setup {
namespace {

using forms::FormView;

// An account of its own per test, since the registry keeps one connector per account for the process.
class TagSheetTest : public test::EditorTest {
protected:
    // The connector class is registered before the account's connector is first asked for, since
    // the cast below needs a RecordingConnector and the fixture stops here without one.
    void SetUp() override {
        EditorTest::SetUp();
        ServiceConnector::registerClass("Tarvel.ServiceTagging", [](const User& user) {
            return ServiceConnector::create<test::RecordingConnector>(user);
        });
        // Static, so the count runs on across the fixture objects that gtest makes anew for each
        // test: "t1", "t2" and so on within one process.
        static std::atomic<int> accounts{0};
        account = addUser("Tagging", "t" + std::to_string(++accounts));
        tagging = std::dynamic_pointer_cast<test::RecordingConnector>(userConnector(*account));
        ASSERT_TRUE(tagging);
        // Stored out of order, with mixed case, two numbered names and a blank one, so that the
        // list's sorting and its skipping of blanks have something to work on.
        for (const char* title : {"News", "beta", "Alpha", "alpha2", "Tag 9", "Tag 10", "  "})
            addTag(title);
        addTag("Hidden", false);
        itemId = account->id() + "/one";
        write([&] {
            auto item = std::make_shared<Item>();
            item->setId(itemId);
            item->setExtId("one");
            item->setUser(account);
            item->setPublishedDate(1000);
            (void)database()->add(item);
            // The article starts out in one listed and one unlisted tag. The unlisted one has no
            // row in the editor, which lets the tests see what happens to a tag the user can't
            // reach.
            for (const char* name : {"News", "Hidden"})
                database()->object<Tag>(tagId(name))->add(database()->object<Item>(itemId), true);
        });
        // Runs brought about by the writes above end before the count is taken. Otherwise one of
        // them could finish during a test and be counted as the test's own.
        tarvel::test::settleRuns();
        runsBefore = tagging->count("end edits");
    }
    void TearDown() override {
        tarvel::test::settleRuns();
        EditorTest::TearDown();
    }

    // The title doubles as the external id, so tagId(title) finds the tag afterwards. The same
    // text therefore can't be used for two separate tags of the account.
    void addTag(const std::string& title, bool listed = true) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<Tag>(account, title, true, *database());
            stream->setTitle(title);
            stream->setListed(listed);
            (void)database()->add(stream->representedObject());
            (void)database()->add(stream);
        });
    }
    std::string tagId(const std::string& extId) const { return Streamable::identifier(account->id(), "Tag", extId); }
    // Rows are keyed by the tag's store id, so the lookup doesn't depend on the order of rows. The
    // result is null when the tag has no row, and callers that expect a row dereference it
    // unchecked.
    std::shared_ptr<FormView::MultiButtonCell> tagRow(EditorPage& page, const std::string& extId) {
        return test::rowWithKey<FormView::MultiButtonCell>(page, tagId(extId));
    }
    std::shared_ptr<FormView::TextFieldCell> newTagField(EditorPage& page) {
        return test::rowWithKey<FormView::TextFieldCell>(page, "new-tag");
    }
    // A row without a title counts as an empty string and isn't skipped, so an unwanted blank row
    // makes the comparison fail.
    static std::vector<std::string> rowTitles(const std::vector<std::shared_ptr<FormView::MultiButtonCell>>& rows) {
        std::vector<std::string> titles;
        for (const auto& row : rows)
            titles.push_back(row->button()->shownTitle().value_or(""));
        return titles;
    }
    // Reads itemId at the time of the call, so a test can point it at another article first. Each
    // call makes a new controller and replaces the one held in tagContainer; the springs are
    // settled so that the sheet is at rest before anything is clicked or measured.
    std::shared_ptr<EditTagController::Editor> openTags() {
        tagContainer = EditTagController::create(itemId);
        corekit::presentSheet(*root, tagContainer, root->view(), false);
        springs.settle();
        return tagContainer->editor();
    }
    std::vector<std::shared_ptr<Edit>> edits() const {
        return Edit::queue(*database(), *database()->object<User>(account->id())).objects();
    }
    // Gives external ids, with unlisted tags included. The sort goes by bytes, so a leading space
    // comes before capitals and capitals before small letters; expected lists must be written in
    // that order. The article under itemId must be in the store, as it is dereferenced unchecked.
    std::vector<std::string> articleTags() const {
        std::vector<std::string> names;
        for (const auto& tag : database()->object<Item>(itemId)->tags().objects())
            names.push_back(tag->extId());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<User> account;
    std::shared_ptr<test::RecordingConnector> tagging;
    std::string itemId;
    std::shared_ptr<EditTagController> tagContainer;
    // The number of edit-only runs already ended when SetUp was done. Tests look at the difference
    // from it, or expect it unchanged.
    int runsBefore = 0;
};

// The expected order ignores case, which puts "alpha2" before "beta" and "News", but compares
// digits as text: "Tag 10" comes before "Tag 9" because '1' sorts before '9'.
TEST_F(TagSheetTest, TheTagEditorListsTheVisibleTagsWithTheArticlesOwnChecked) {
    auto editor = openTags();
    EXPECT_EQ(rowTitles(editor->choice().cells()),
              (std::vector<std::string>{"Alpha", "alpha2", "beta", "News", "Tag 10", "Tag 9"}))
        << "no row for a blank or an unlisted tag";
    EXPECT_TRUE(tagRow(*editor, "News")->button()->isSelected());
    EXPECT_FALSE(tagRow(*editor, "Alpha")->button()->isSelected());
    EXPECT_EQ(test::rowKeys(*editor).front(), "new-tag");
    const auto size = tagContainer->preferredContentSize();
    EXPECT_LE(size.height, size.width) << "never taller than wide";
}

// Three changes go into one OK: Alpha is checked, News is unchecked and a new name is typed. They
// must end up in a single queued edit and a single run, not one for each tag.
TEST_F(TagSheetTest, OkRecordsOneTagEditAndStartsOneEditOnlyRun) {
    auto editor = openTags();
    test::click(*tagRow(*editor, "Alpha"));
    test::click(*tagRow(*editor, "News"));
    test::typeText(*newTagField(*editor), " Later ");
    EXPECT_TRUE(pressItem(*editor, "ok.editor"));
    EXPECT_FALSE(isPresented()) << "closes without waiting";
    tarvel::test::settleRuns();

    const auto queued = edits();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->action(), 10);
    const auto data = Edit::TagData::decode(queued[0]->data());
    ASSERT_TRUE(data) << queued[0]->data();
    EXPECT_EQ(data->itemId, itemId);
    // The outer spaces of a new name are kept, in the id here and in the title below. They are
    // ignored only when the name is compared with existing tags, as the next test shows.
    EXPECT_EQ(data->createdTagId, tagId(" Later "));
    EXPECT_EQ(data->addedTagIds, std::vector<std::string>{tagId("Alpha")});
    EXPECT_EQ(data->removedTagIds, std::vector<std::string>{tagId("News")});
    EXPECT_EQ(tagging->count("end edits") - runsBefore, 1);
    EXPECT_EQ(articleTags(), (std::vector<std::string>{" Later ", "Alpha", "Hidden"}))
        << "the multiple choice leaves the unlisted tag alone";
    EXPECT_EQ(database()->object<Stream>(tagId(" Later "))->title(), " Later ");
}

TEST_F(TagSheetTest, ATypedNameOfAnExistingTagChoosesItWhateverItsCaseAndSpaces) {
    struct Case {
        std::string typed;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"   ", {"Hidden", "News"}},
        {"news", {"Hidden", "News"}},
        {"  ALPHA  ", {"Alpha", "Hidden", "News"}}, // kept by the cases after it
    };
    // The cases share one article, so each starts from the tags the one before it left. "news"
    // matches a tag the article already has and changes nothing; "  ALPHA  " matches Alpha and
    // adds it, which is why it comes last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto editor = openTags();
        test::typeText(*newTagField(*editor), c.typed);
        editor->save();
        tarvel::test::settleRuns();
        EXPECT_EQ(articleTags(), c.tags);
        EXPECT_FALSE(database()->object<Stream>(tagId(c.typed))) << "no tag made";
        // Looks at the whole queue, edits of earlier cases included. An empty queue passes, as it
        // should when a case changed nothing.
        for (const auto& edit : edits())
            EXPECT_FALSE(Edit::TagData::decode(edit->data())->createdTagId);
    }
}

// The one article in the store is also the only one under News, so unchecking it empties the tag.
// The tag itself stays in the store with its listed flag off, and it is this flag that keeps it
// out of the next editor.
TEST_F(TagSheetTest, RemovingTheLastArticleUnlistsTheTagSoTheNextEditorLeavesItOut) {
    auto editor = openTags();
    test::click(*tagRow(*editor, "News"));
    editor->save();
    tarvel::test::settleRuns();
    EXPECT_FALSE(database()->object<Stream>(tagId("News"))->listed());
    editor = openTags();
    EXPECT_FALSE(tagRow(*editor, "News"));
}

TEST_F(TagSheetTest, SingleChoiceKeepsOneTagAndReplacesEvenAHiddenOne) {
    // Set before the editor is opened, this turns the list into a single choice. A typed name and
    // the rows then exclude each other, so the steps below go back and forth: typing clears News,
    // clicking beta clears the field, and clicking Alpha clears beta.
    tagging->itemTags = false;
    auto editor = openTags();
    auto field = newTagField(*editor);
    test::typeText(*field, "Typed");
    EXPECT_FALSE(tagRow(*editor, "News")->button()->isSelected()) << "typing clears every row";
    test::click(*tagRow(*editor, "beta"));
    EXPECT_EQ(field->textField()->stringValue(), "") << "a click clears the field";
    // The choice itself must have forgotten the typed name too, not just the field on screen, or
    // saving would still create "Typed".
    EXPECT_FALSE(editor->choice().newTag());
    test::click(*tagRow(*editor, "Alpha"));
    EXPECT_FALSE(tagRow(*editor, "beta")->button()->isSelected());
    editor->save();
    tarvel::test::settleRuns();
    EXPECT_EQ(articleTags(), std::vector<std::string>{"Alpha"}) << "out of the hidden tag as well";
}

TEST_F(TagSheetTest, NothingChangedOrNoArticleRecordsNothing) {
    auto editor = openTags();
    editor->save();
    EXPECT_FALSE(isPresented());
    tarvel::test::settleRuns();
    EXPECT_TRUE(edits().empty());
    EXPECT_EQ(tagging->count("end edits"), runsBefore);

    // From here on itemId names no stored article, so articleTags() can't be called any more. The
    // editor comes up without rows, and OK is handled but neither saves nor closes.
    itemId = account->id() + "/gone";
    editor = openTags();
    EXPECT_TRUE(editor->formView()->cells().empty());
    EXPECT_TRUE(pressItem(*editor, "ok.editor"));
    EXPECT_TRUE(isPresented()) << "an article that is gone keeps the sheet open";
}

TEST_F(TagSheetTest, TheTagSheetIsDrawnOverTheWindowWithTheArticlesTagChecked) {
    // A blue well above its red, 0.65 against 0.25, so that the last check can tell the window
    // from the sheet's page.
    const ui::Color behind = ui::Color::sRGB(0.25, 0.45, 0.65);
    root->view()->setWantsLayer(true);
    root->view()->setBackgroundColor(behind);
    auto& host = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(host);
    window->makeKeyWindow();
    auto editor = openTags();
    // The picture is taken from what is on screen, so a few frames must pass for the opened sheet
    // to be drawn.
    tarvel::test::waitForFrames(host.host().widget(), 3);

    const auto shot = tarvel::test::Screenshot::take(*window, "edit-tags");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // Turns a view's bounds into picture coordinates. The window counts y from the bottom and the
    // picture from the top, so the rectangle's upper edge becomes height minus maxY: in a window
    // 600 high, a view from 500 to 540 starts at 60.
    const auto picture = [&](const ui::View& view) {
        const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        return ui::Rect(r.minX(), window->contentView()->bounds().height() - r.maxY(), r.width(), r.height());
    };
    const ui::Rect button = picture(*tagRow(*editor, "News")->button());
    EXPECT_TRUE(shot.shows("the checked tag's dot in the accent colour", button.maxX() - 20, button.midY(),
                           corekit::CoreButton::accentColor(), 0.08));
    // The same spot on an unchecked row must fail the same test; without this, an accent colour
    // spread over every row would pass.
    const ui::Rect unchecked = picture(*tagRow(*editor, "Alpha")->button());
    EXPECT_FALSE(shot.shows("an unchecked tag's dot is not the accent colour", unchecked.maxX() - 20, unchecked.midY(),
                            corekit::CoreButton::accentColor(), 0.08));

    // Samples 4 to either side of the sheet's left edge at mid height. Both must lie within the
    // picture, hence the assertion before they are dereferenced.
    const ui::Rect sheet = picture(*tagContainer->view());
    const auto inside = shot.at(sheet.minX() + 4, sheet.midY());
    const auto outside = shot.at(sheet.minX() - 4, sheet.midY());
    ASSERT_TRUE(inside && outside);
    const auto page = corekit::CoreFace::light()->form.background.color;
    EXPECT_TRUE(shot.shows("the sheet's own page just inside its edge", sheet.minX() + 4, sheet.midY(), page, 0.06));
    EXPECT_FALSE(shot.shows("the window behind just outside the sheet's edge is not the page", sheet.minX() - 4,
                            sheet.midY(), page, 0.06));
    // Undimmed, the difference is 0.40. A backdrop darkened to half would still give 0.20, so the
    // bound of 0.15 leaves room for shading behind the sheet.
    EXPECT_GT(outside->blue, outside->red + 0.15) << "the blue window shows beside the sheet";
}

// Uses the same account and tags with the sheet that edits no article and passes its result to a
// completion instead.
class AddTagOnSaveTest : public TagSheetTest {
protected:
    // Clears the last result, so one test can open several sheets in turn. The completion sorts
    // the tags, which frees the expected lists from the order of choosing, and finds a second call
    // by the value the first one left.
    std::shared_ptr<AddTagOnSaveController::Editor> openOnSave(std::optional<std::string> link = std::nullopt) {
        received.reset();
        saveContainer = AddTagOnSaveController::create(tagging, std::move(link), [this](std::vector<std::string> tags) {
            std::sort(tags.begin(), tags.end());
            EXPECT_FALSE(received) << "called once";
            received = std::move(tags);
        });
        present(saveContainer);
        return saveContainer->editor();
    }
    // Empty until the completion is called. An empty list inside it means something else: OK was
    // pressed with no tag chosen.
    std::optional<std::vector<std::string>> received;
    std::shared_ptr<AddTagOnSaveController> saveContainer;
};

TEST_F(AddTagOnSaveTest, OkHandsTheChosenIdsAndANonBlankTypedNameToTheCompletion) {
    struct Case {
        const char* what;
        std::vector<const char*> clicks;
        std::optional<std::string> typed;
        std::vector<std::string> tags;
    };
    // Unlike the article's editor, this sheet doesn't look a typed name up among the tags: "alpha"
    // is handed on as it stands though Alpha exists. Only a name that is empty or all spaces is
    // dropped.
    const Case cases[] = {
        {"nothing chosen", {}, std::nullopt, {}},
        {"a row and a new name", {"Alpha"}, "gamma", {"Alpha", "gamma"}},
        {"a name as typed, not matched", {}, "alpha", {"alpha"}},
        {"spaces kept", {}, " Later ", {" Later "}},
        {"typed and erased", {"beta"}, "", {"beta"}},
        {"blank", {}, "   ", {}},
        {"a row clicked twice", {"beta", "beta"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = openOnSave();
        EXPECT_FALSE(tagRow(*editor, "News")->button()->isSelected()) << "no row starts chosen";
        for (const char* tag : c.clicks)
            test::click(*tagRow(*editor, tag));
        if (c.typed)
            test::typeText(*newTagField(*editor), *c.typed);
        EXPECT_TRUE(pressItem(*editor, "ok.editor"));
        // Compares the optional with a list, so a completion that was never called fails even
        // where no tags are expected.
        EXPECT_EQ(received, c.tags);
        EXPECT_FALSE(isPresented());
    }
    auto editor = openOnSave();
    // Return is handled by the container's first page and not through the OK item. With nothing
    // chosen, the completion still gets its call, with an empty list.
    EXPECT_TRUE(saveContainer->viewControllers().front()->handleReturnKey());
    EXPECT_EQ(received, std::vector<std::string>{}) << "Return commits too";
}

TEST_F(AddTagOnSaveTest, CloseAndEscapeNeverCallTheCompletion) {
    auto editor = openOnSave();
    test::click(*tagRow(*editor, "Alpha"));
    EXPECT_TRUE(pressItem(*editor, "close.*"));
    EXPECT_FALSE(isPresented());
    // The editor is still held here after its sheet has closed, so the commit really runs and has
    // to notice by itself that it comes too late.
    editor->commit(); // a late OK after the close
    EXPECT_FALSE(received);

    editor = openOnSave();
    EXPECT_TRUE(editor->cancelOperation(nullptr));
    springs.settle();
    EXPECT_FALSE(isPresented()) << "Esc closes the sheet";
    // Both references are dropped before the last check, so that a completion called on
    // destruction would be noticed as well.
    saveContainer.reset();
    editor.reset();
    EXPECT_FALSE(received);
}

TEST_F(AddTagOnSaveTest, TheTitleShowsTheLinksHostOverItsPathOrAsksForTags) {
    struct Case {
        std::optional<std::string> link;
        std::string title;
        std::optional<std::string> caption;
    };
    const Case cases[] = {
        {"https://www.example.org/a/b.html", "example.org", "a/b.html"},
        {"http://example.org", "example.org", std::nullopt},
        {std::nullopt, "Read Later", "Add tags…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto editor = openOnSave(c.link);
        auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(editor->makeTitleItem());
        ASSERT_TRUE(title);
        EXPECT_EQ(title->labels()->regular->text(), c.title);
        EXPECT_EQ(title->labels()->regularCaption->text(), c.caption);
        pressItem(*editor, "close.*");
    }
    // Thirty more rows join the six visible ones before the sheet is opened. The height may then
    // pass the width but stops at one and a half times it: for a width of 400, anything from 401
    // to 600 passes.
    for (int i = 0; i < 30; ++i)
        addTag("More " + std::to_string(i));
    openOnSave();
    const auto size = saveContainer->preferredContentSize();
    EXPECT_LE(size.height, std::floor(1.5 * size.width));
    EXPECT_GT(size.height, size.width) << "taller than wide with many tags";
}

} // namespace
} // namespace tarvel::setup
