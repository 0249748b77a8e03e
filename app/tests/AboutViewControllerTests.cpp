#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/AboutViewController.h"
#include "appcore/DefaultBrowser.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Items.h"

namespace tarvel::app {
namespace {

using corekit::nav::CoreBarItem;
using corekit::nav::CoreNavigationViewController;
using forms::FormView;

// Every launch asked for, as "default <url>"; nothing is installed, so links go to the desktop's default.
class LaunchRecorder final : public AppInfoProvider {
public:
    std::vector<std::string> launches;
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return std::nullopt; }
    // Writes the application's id where launchDefault() writes "default", so a link sent to a
    // particular application would not match the expected text.
    bool launch(std::string_view desktopId, std::string_view url) override {
        launches.push_back(std::string(desktopId) + " " + std::string(url));
        return true;
    }
    bool launchDefault(std::string_view url) override {
        launches.push_back("default " + std::string(url));
        return true;
    }
};

int localYear() {
    GDateTime* now = g_date_time_new_now_local();
    const int year = g_date_time_get_year(now);
    g_date_time_unref(now);
    return year;
}

class AboutTest : public testing::Test {
protected:
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        // A browser choice left in the stored settings could send the links elsewhere than to the
        // desktop's default, which the link test expects.
        platform::UserDefaults::standard()->removeObject("app.default-browser");
    }
    // The current face is shared by the whole process, so it is cleared for whatever test runs
    // next.
    void TearDown() override { corekit::CoreFace::setCurrent(nullptr); }

    static std::shared_ptr<AboutViewController> loaded() {
        auto about = AboutViewController::create();
        // Called for its effect alone: asking for the view loads it. Without this the tests would
        // read the rows of a form that has not been loaded.
        about->view();
        return about;
    }
};

TEST_F(AboutTest, TheRowsInOrderWithTheirKindsAndSeparators) {
    enum class Kind { header, link, text };
    struct Row {
        std::string key;
        Kind kind;
    };
    // No thanks rows and no site of the program's own: only credits the program can back.
    std::vector<Row> expected = {{"includes", Kind::header}};
    for (const char* key : {"realm", "readability", "reachability", "oauth", "gtk", "webkitgtk", "icu"})
        expected.push_back({key, Kind::link});
    expected.push_back({"copyright", Kind::text});

    auto about = loaded();
    const auto& form = *about->formView();
    const auto& cells = form.cells();
    // These two sizes must agree before the loop, which uses one index for the cells, the
    // separators and the expected rows.
    ASSERT_EQ(cells.size(), expected.size());
    ASSERT_EQ(form.separators().size(), cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + cells[i]->key());
        const auto& row = expected[i];
        EXPECT_EQ(cells[i]->key(), row.key);
        EXPECT_FALSE(form.separators()[i]->isHidden());
        // Headers and plain text share one cell class and differ in isHeader(). For a link row
        // this cast may give null, so `text` is checked only in the two text cases.
        const auto* text = dynamic_cast<const FormView::TextCell*>(cells[i].get());
        switch (row.kind) {
        case Kind::header:
            ASSERT_TRUE(text);
            EXPECT_TRUE(text->isHeader());
            EXPECT_FALSE(text->fixedHeight());
            break;
        case Kind::link: {
            const auto* link = dynamic_cast<const FormView::MultiButtonCell*>(cells[i].get());
            ASSERT_TRUE(link);
            EXPECT_EQ(link->button()->decoration, corekit::CoreMultiButton::Decoration::arrow);
            EXPECT_FALSE(link->button()->text) << "no second line";
            break;
        }
        case Kind::text:
            ASSERT_TRUE(text);
            EXPECT_FALSE(text->isHeader());
            break;
        }
    }
    EXPECT_EQ(dynamic_cast<const FormView::TextCell&>(*cells.front()).labelView()->text(), "ACKNOWLEDGMENTS");
}

TEST_F(AboutTest, TheScreenHasNoToolbarRoomForTheLargeTitleAndTheFormBackground) {
    auto about = loaded();
    const auto& form = *about->formView();
    EXPECT_FALSE(about->hasToolbar());
    EXPECT_TRUE(about->hasNavigationBar());
    EXPECT_TRUE(form.pullToCloseEnabled());
    EXPECT_EQ(form.spacingTop(), CoreBarItem::Title::regularHeaderHeight());

    auto shared = corekit::CoreFace::sharedDark();
    // Red is put in first, so the check below passes only if setFace() really replaced the
    // background.
    about->view()->setBackground(ui::Color::sRGB(1, 0, 0));
    about->setFace(shared);
    const auto* background = dynamic_cast<const corekit::CoreBackgroundView*>(about->view().get());
    ASSERT_TRUE(background);
    const auto* shown = std::any_cast<corekit::CoreFace::Background>(&background->currentBackground());
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, shared->form.background) << "the form's, not the window's";
}

TEST_F(AboutTest, TheCopyrightRowHoldsTheYearTheFormWasBuiltIn) {
    // The year is read on both sides of the build because it can change in between. If `before` is
    // 2030 and `after` is 2031, the form may rightly show either one.
    const int before = localYear();
    auto about = loaded();
    const int after = localYear();
    const auto& cells = about->formView()->cells();
    const auto copyright =
        std::find_if(cells.begin(), cells.end(), [](const auto& c) { return c->key() == "copyright"; });
    ASSERT_NE(copyright, cells.end());
    // A label without text becomes an empty string, which matches neither line and fails the check
    // instead of reading an empty optional.
    const auto text = dynamic_cast<const FormView::TextCell&>(**copyright).labelView()->text().value_or("");
    EXPECT_TRUE(text == AboutViewController::copyrightLine(before) || text == AboutViewController::copyrightLine(after))
        << text;
    EXPECT_EQ(AboutViewController::copyrightLine(2031), "© 2020–2031 the Tarvel developers");
}

TEST_F(AboutTest, CloseFirstInItsNavigationElseBack) {
    auto about = AboutViewController::create();
    // The list is asked for again at each stage below, because the first entry follows the form's
    // place at that moment: back without a controller, close as the first column, back with a
    // column before it.
    EXPECT_EQ(about->navigationBarItemIdentifiers(), (std::vector<std::string>{"navback.*", "title.about", "dummy"}))
        << "with no navigation controller";

    auto alone = CoreNavigationViewController::PushPop::create();
    auto column = forms::FormColumn::create(about);
    EXPECT_EQ(about->navigationBarItemIdentifiers().front(), "navback.*") << "a column not yet shown";
    auto window = corekit::CoreWindow::create(ui::Rect(0, 0, 480, 640));
    window->setContentViewController(alone);
    alone->setViewControllers({column});
    alone->layout(); // in a window, which makes the columns its children
    // Asked through the column this time, so the test also covers the column passing the question
    // on to its form.
    EXPECT_EQ(column->navigationBarItemIdentifiers(), (std::vector<std::string>{"close.*", "title.about", "dummy"}))
        << "the column asks the form";

    auto below = AboutViewController::create();
    auto stack = CoreNavigationViewController::PushPop::create();
    auto other = corekit::CoreWindow::create(ui::Rect(0, 0, 1000, 640));
    other->setContentViewController(stack);
    // Settings takes the first place here, so About has somewhere to go back to and must not offer
    // close.
    stack->setViewControllers({test::FakeColumn::create("settings"), forms::FormColumn::create(below)});
    stack->layout();
    EXPECT_EQ(below->navigationBarItemIdentifiers().front(), "navback.*");

    std::vector<std::string> wanted = {"x"};
    about->setNavigationBarItemIdentifiers(wanted);
    EXPECT_EQ(about->navigationBarItemIdentifiers().front(), "close.*") << "assigning has no effect";
    // Both windows let go of their navigation controllers before the locals are destroyed, the
    // same step the panel tests take in their TearDown.
    window->setContentViewController(nullptr);
    other->setContentViewController(nullptr);
}

TEST_F(AboutTest, TheTitleItemAndWhichItemsTheFormHandles) {
    auto about = loaded();
    const auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(about->itemWithIdentifier("title.about"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->labels()->sizeMode(), CoreBarItem::Title::SizeMode::regularWithCaption);
    EXPECT_EQ(title->labels()->large->text(), "Tarvel");
    EXPECT_EQ(title->labels()->largeCaption->text(),
              "Version " + std::string(appVersion()) + " · GNU GPL 3.0 or later");
    // Null means the form does not make the item itself. Even the close and back items, whose
    // presses it handles, are not made here.
    for (const char* other : {"close.*", "navback.*", "dummy", "title.settings"})
        EXPECT_FALSE(about->itemWithIdentifier(other)) << other << " is the bar's own";

    // Settles the precondition for the next check: with no window there is nothing to close, yet
    // the close item must still count as handled.
    ASSERT_FALSE(about->view()->window());
    EXPECT_TRUE(about->performActionForItem(*CoreBarItem::Button::create("close.*"), {}))
        << "handled also with no window to close";
    // False means not handled. Back depends on a pin group, which this lone form lacks, while the
    // share item is one the form does not know.
    EXPECT_FALSE(about->performActionForItem(*CoreBarItem::Button::create("navback.*"), {})) << "not in any pin group";
    EXPECT_FALSE(about->performActionForItem(*CoreBarItem::Button::create("share.*"), {}));
}

TEST_F(AboutTest, EachLinkRowOpensItsAddressInTheBrowser) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"realm", "https://www.sqlite.org/"},
        {"readability", "https://github.com/mozilla/readability"},
        {"reachability", "https://gitlab.gnome.org/GNOME/glib"},
        {"oauth", "https://curl.se/libcurl/"},
        {"gtk", "https://www.gtk.org/"},
        {"webkitgtk", "https://webkitgtk.org/"},
        {"icu", "https://icu.unicode.org/"},
    };
    // The recorder is declared before the override that takes it, so it is destroyed after it.
    // Both must be in place before a button is pressed.
    LaunchRecorder recorder;
    AppInfoProvider::Override installed{recorder};
    auto about = loaded();
    std::vector<std::string> pressed;
    for (const auto& cell : about->formView()->cells())
        if (const auto link = std::dynamic_pointer_cast<FormView::MultiButtonCell>(cell)) {
            pressed.push_back(cell->key());
            // Sends the event a finished press would send, so the button's own action runs without
            // a pointer or a window.
            link->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        }
    // Keys and launches are compared as separate lists: a missing or moved row shows in the first,
    // a wrong address or a second launch in the other.
    std::vector<std::string> keys, launches;
    for (const auto& [key, url] : expected) {
        keys.push_back(key);
        launches.push_back("default " + url);
    }
    EXPECT_EQ(pressed, keys);
    EXPECT_EQ(recorder.launches, launches) << "one launch per press, in the desktop's default browser";
}

} // namespace
} // namespace tarvel::app
