/*
 * Draws the article pane in a shown window at two widths and checks the pixels: icons in their
 * slots, empty space between them and the article's text below. For each width a pane and window
 * are built, an article is stored and shown on a real page, and the code waits through several
 * stages until the text is painted. The item identifiers are then read from the bar and give the
 * places where ink is expected. Root and database serve both widths, while pane and window are
 * replaced, so the old window is closed first.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "appcore/SharingService.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/testsupport/PaneRoot.h"
#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreBar.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "store/Item_State.h"
#include "store/Settings.h"
#include "store/Store_IO.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// The pane with an article on the real page, the only column of a root navigation in a shown window.
class ArticlePaneScreenshot : public test::ModelTest {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        // Static, so that the directory's object is there for as long as any test of the suite
        // runs.
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void SetUp() override {
        test::ModelTest::SetUp();
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        // RootAccess gets a plain pointer, while the fixture's shared pointer owns the root.
        app::RootAccess::setCurrent(root.get());
        // One other service in the toolbar: room for it at 700 pt, none at 320.
        Settings::setToolbarSharingServices({std::string(app::kCopyLinkServiceId)});
        // Posted before showPane creates the pane, so the bar is built with the service in it from
        // the start.
        Settings::postDidChange(Settings::Key::toolbarSharingServices);
    }
    void TearDown() override {
        // The test may have closed the host already, or a failure may have come before a window
        // existed, so both are looked up before closing.
        if (window)
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
        test::drainMainQueue();
        window.reset();
        pane.reset();
        root.reset();
        app::RootAccess::setCurrent(nullptr);
        platform::UserDefaults::standard()->removeObject(Settings::rawValue(Settings::Key::toolbarSharingServices));
        Settings::postDidChange(Settings::Key::toolbarSharingServices);
        test::drainMainQueue();
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        test::ModelTest::TearDown();
    }

    // The pane at the width, shown in its window with its page ready.
    void showPane(double width) {
        // No viewer factory is passed, unlike in the tests with a fake page, so the pane makes its
        // own real one.
        pane = ArticleViewController::create();
        root->setViewControllers({pane});
        window = ui::Window::create(ui::Rect{0, 0, width, 500});
        auto& host = ui::WindowHost::of(window);
        window->setContentViewController(root);
        // The window is shown and the root laid out before the viewer loads, so the page starts in
        // a pane that already has its size.
        test::showAtWindowSize(host);
        root->layout();
        pane->loadViewer();
        EXPECT_TRUE(test::runMainUntil([&] { return pane->articleViewer()->isReady(); }, 60s)) << "no page";
    }
    // The page's text answer to a script, waited for; empty when it gives none.
    std::string pageText(const std::string& script) {
        // The flag is kept apart from the value because a script may answer with nothing: the wait
        // ends on the answer, whether or not it holds a value.
        std::optional<nlohmann::json> value;
        bool answered = false;
        pane->articleViewer()->evaluateScript(script, [&](std::optional<nlohmann::json> v) {
            value = std::move(v);
            answered = true;
        });
        EXPECT_TRUE(test::runMainUntil([&] { return answered; }, 10s));
        // An answer that is not a string also gives empty text.
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }
    // Layout and validation come first, then three frames for the window to show them, and only
    // then the picture. Taken earlier, it could still hold the old state.
    test::Screenshot draw(const std::string& name) {
        root->layout();
        pane->validate();
        test::waitForFrames(ui::WindowHost::of(window).host().widget(), 3);
        return test::Screenshot::take(*window, name);
    }
    // The pane at the width with an unread article on its page, drawn into "<name>.png".
    test::Screenshot shoot(double width, const std::string& name) {
        showPane(width);
        auto item = makeItem(name, 1700000000, 1);
        item->setTitle("Lighthouses of the northern coast");
        item->setAuthor("Ann Keeper");
        item->setLink(std::string("https://example.com/lighthouses"));
        item->setHtmlContent("<p>Every lamp on the coast was lit by hand until the last keeper left.</p>");
        write([&] { EXPECT_TRUE(database()->add(item).has_value()); });
        // From here on the item is the one the database holds, and the app state and the pane both
        // get that one.
        item = database()->object<Item>(item->id());
        app::AppState::shared().saveItem(item.get());
        {
            // The article comes in through a page change, which ends on frames stepped here once it has rendered.
            test::ManualSprings springs;
            bool shown = false;
            // The ready callback is asked for after the article has been handed over, so that it
            // concerns the page with this article.
            pane->itemDidChangeTo(item, 1, true);
            pane->articleViewer()->whenReady([&] { shown = true; });
            EXPECT_TRUE(test::runMainUntil([&] { return shown; }, 60s));
            EXPECT_TRUE(test::runMainUntil([&] { return pane->articleViewer()->documentHeight() > 0; }, 60s))
                << "the page never reported its height";
            // The turn after readiness has passed: what the page holds now is what it keeps.
            test::drainMainQueue();
            // Looks for words near the end of the article, so a page that has lost the text, or
            // holds only its beginning, does not pass.
            EXPECT_TRUE(test::runMainUntil(
                [&] {
                    return pageText("document.getElementById('tarvel-content').textContent").find("last keeper") !=
                           std::string::npos;
                },
                10s))
                << "the article left the page";
            // Waited for inside the block, while the manual springs are still in place, as the
            // page change ends on their frames.
            EXPECT_TRUE(test::runMainUntil([&] { return !pane->articleViewer()->inTransaction(); }, 60s));
        }
        // The web process paints the text some frames after the page holds it.
        auto shot = draw(name);
        // Draws again until the text shows, at most 20 times. With three frames a drawing that is
        // up to 60 more frames. The last picture is returned even if the text never came, and the
        // test's own bodyIsDrawn check then fails.
        for (int frame = 0; frame < 20 && !bodyIsDrawn(shot, width); ++frame)
            shot = draw(name);
        return shot;
    }
    // Whether the article's body area shows anything over the page's own colour.
    static testing::AssertionResult bodyIsDrawn(const test::Screenshot& shot, double width) {
        // The page's colour is taken at the left edge at y 300, well below the area searched for
        // text, which runs from y 60 to 180.
        const auto page = test::colourAt(shot, 4, 300);
        return test::drawnIn(shot, "the article's text", ui::Rect(10, 60, width - 20, 120), page, 40);
    }
    // The bar's identifiers after its flexible space: packed against the right edge, one 48-pt slot each.
    std::vector<std::string> rightHandItems() const {
        auto bar = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController::BarViewController>(
            pane->navigationBarController());
        std::vector<std::string> items;
        if (!bar || bar->barItemIdentifiers().empty())
            return items;
        // The space itself and all before it are left out, so close, "-flexible-space-1", a, b
        // gives a, b. A bar without such a space gives an empty list.
        bool afterSpace = false;
        for (const auto& identifier : bar->barItemIdentifiers().front()) {
            // Only the beginning is compared, so any ending of the space's identifier will do.
            if (identifier.starts_with("-flexible-space-"))
                afterSpace = true;
            else if (afterSpace)
                items.push_back(identifier);
        }
        return items;
    }

    std::shared_ptr<test::PaneRoot> root = std::make_shared<test::PaneRoot>();
    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<ui::Window> window;
};

// Every listed item draws its icon in its slot; the slots left over stay empty.
void expectSlots(const test::Screenshot& shot, double width, const std::vector<std::string>& items,
                 const ui::Color& background) {
    // Leaves 9 pt free above and below the icon, hence 18 off the item height.
    const double top = 9, height = corekit::nav::CoreBar::kItemHeight - 18;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Slots are counted back from the right edge. At 320 pt with five items the first starts
        // at 320 - 240 = 80 and the last at 272, ending at the edge.
        const double x = width - 48.0 * static_cast<double>(items.size() - i);
        // The middle 28 pt of the 48-pt slot, 10 in from each side, so a neighbour's icon is not
        // counted.
        const ui::Rect slot(x + 10, top, 28, height);
        EXPECT_TRUE(test::drawnIn(shot, items[i], slot, background, 6));
        EXPECT_FALSE(
            test::inkIn(shot, items[i] + " in black rather than the button colour", slot, ui::Color::black(), 0.1));
    }
    // The close slot takes the first 48 pt. The space is checked from 8 pt after it to 8 pt before
    // the first item: with that item at 80, from 56 to 72.
    const double firstSlot = width - 48.0 * static_cast<double>(items.size());
    EXPECT_FALSE(test::drawnIn(shot, "the flexible space", ui::Rect(56, top, firstSlot - 64, height), background, 0));
    EXPECT_TRUE(test::drawnIn(shot, "the close item", ui::Rect(10, top, 28, height), background, 6));
}

TEST_F(ArticlePaneScreenshot, WideAndNarrowPanesDrawTheirItemsInTheirSlots) {
    struct Case {
        double width;
        const char* name;
    };
    for (const auto& c : {Case{700, "article-pane-700"}, Case{320, "article-pane-320"}}) {
        SCOPED_TRACE(c.name);
        const auto shot = shoot(c.width, c.name);
        // A picture without width means that taking it failed, and error() says why.
        ASSERT_GT(shot.width(), 0) << shot.error();
        const auto items = rightHandItems();
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back(), "share.browser");
        // Close and five items fill 6 * 48 = 288 of the 320 pt. The 32 left over are too few for
        // another slot.
        if (c.width == 320) {
            EXPECT_EQ(items, (std::vector<std::string>{"service." + std::string(app::kCopyLinkServiceId),
                                                       "toggle-unread.article", "toggle-starred.article", "readability",
                                                       "share.browser"}))
                << "the one free slot goes to the service, none is left for the reading aid";
        } else {
            EXPECT_EQ(items.front(), "service." + std::string(app::kCopyLinkServiceId)) << "the other service leads";
            EXPECT_NE(std::find(items.begin(), items.end(), "bionic-reader"), items.end());
        }
        // A point in the bar above the icons, which are looked for from y 9 down, and within the
        // flexible space, which at 320 pt runs from 48 to 80.
        const auto background = test::colourAt(shot, 60, 4);
        expectSlots(shot, c.width, items, background);
        EXPECT_TRUE(bodyIsDrawn(shot, c.width));
        // The window is closed and the queue emptied before the next width puts the same root into
        // a new window.
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        test::drainMainQueue();
    }
}

} // namespace
} // namespace tarvel
