/*
 * Drives the choice of start-up screen with a hand-stepped clock and a presenter that logs its
 * calls, then measures and draws the rows of the What's New screen. The start-up tests share the
 * settings, the accounts and the call log of their base fixture, so a pass that repeats a launch
 * has to put those back itself. Their order is fixed: set the flags and accounts, show the column,
 * step past the delay, then read the log. The row tests need no launch: they size a controller by
 * hand, ask it for heights, and in one case paint a cell into a bitmap and search its pixels.
 */
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "app/Onboarding.h"
#include "app/tests/AccountsColumnTestSupport.h"
#include "corekit/base/CoreFace.h"
#include "platform/support/Version.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::app {
namespace {

using namespace std::chrono_literals;
using WhatsNew = lists::SetupPresenter::WhatsNew;

class StartupScreensTest : public test::AccountsColumnTest {
protected:
    void SetUp() override {
        AccountsColumnTest::SetUp();
        // The presenter gets the real screens here, so the tests can read titles and items from
        // what was shown. Whatever is not version5 gets the update screen.
        presenter->makeWhatsNew = [](WhatsNew screen) -> std::shared_ptr<ui::ViewController> {
            return screen == WhatsNew::version5 ? onboarding::whatsNewController()
                                                : onboarding::whatsNewUpdateController();
        };
    }
    // The clock stepped past the start-up delay and what that queued run.
    void afterStartupDelay() {
        // Two steps, 999 ms and then 1 ms, hold the delay to one second from both sides: a shorter
        // delay would already have logged a call at the check in between. The queue is drained
        // after each step, because the work the clock releases runs from there.
        clock.advance(std::chrono::milliseconds(999));
        ASSERT_TRUE(test::drainMainQueue());
        // The message part is evaluated only when the check fails, so front() is not reached while
        // the list is empty.
        ASSERT_TRUE(presenter->calls.empty()) << presenter->calls.front();
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(test::drainMainQueue());
    }
    bool boarded() { return settings().boolValue(lists::AccountsController::kBoardedKey); }
    // Takes the screen out of the navigation controller that wraps it. Call it only after a What's
    // New screen was shown: the navigation pointer is used unchecked, and the reference cast
    // throws std::bad_cast if the first controller is of another type.
    const onboarding::WhatsNewController& shownScreen() {
        auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(presenter->shown);
        return dynamic_cast<const onboarding::WhatsNewController&>(*navigation->viewControllers().front());
    }
};

TEST_F(StartupScreensTest, AFirstLaunchShowsTheVersionFiveScreenAndThenTheSetupOnlyWithoutAccounts) {
    for (const bool withAccount : {false, true}) {
        SCOPED_TRACE(withAccount ? "with an account" : "without accounts");
        // The first pass leaves the boarded flag set, so without this the second pass would count
        // as a later launch and not show the version 5 screen.
        settings().removeObject(lists::AccountsController::kBoardedKey);
        if (withAccount)
            addUser("Reader", "Alpha");
        showColumn();
        afterStartupDelay();
        EXPECT_EQ(presenter->calls, std::vector<std::string>{"whats-new 5"});
        EXPECT_TRUE(boarded());
        ASSERT_TRUE(presenter->shown);
        // The large title breaks after "in" and the accessible name has a space there, so the two
        // strings are compared separately. This screen names the major version alone, while the
        // update screen adds the minor one.
        EXPECT_EQ(shownScreen().largeTitle(), "What's new in \nTarvel " + std::string(platform::kVersionMajor));
        EXPECT_EQ(presenter->shown->view()->accessibilityName(),
                  "What's new in Tarvel " + std::string(platform::kVersionMajor))
            << "the card's name for a screen reader, on one line";
        EXPECT_EQ(presenter->shown->preferredContentSize(), (ui::Size{480, 640}));

        // The setup follows from closing the first screen, not from the clock: the log held one
        // entry until here, and gains "setup" only in the pass without accounts.
        presenter->closeWhatsNew();
        const std::vector<std::string> expected =
            withAccount ? std::vector<std::string>{"whats-new 5"} : std::vector<std::string>{"whats-new 5", "setup"};
        EXPECT_EQ(presenter->calls, expected);
        // Ten more seconds would bring out a start-up step that repeats; the count has to stay at
        // 1 with an account and 2 without.
        clock.advance(10s);
        ASSERT_TRUE(test::drainMainQueue());
        EXPECT_EQ(presenter->calls.size(), withAccount ? 1u : 2u) << "the start-up screen runs once";
        // The old column is let go and the log emptied, since the next pass compares the whole
        // log.
        relaunch();
        users.reset();
        presenter->calls.clear();
    }
}

TEST_F(StartupScreensTest, LaterLaunchesShowTheUpdateScreenWhenPendingElseTheSetupWithoutAccounts) {
    struct Case {
        const char* name;
        bool pending;
        bool account;
        std::vector<std::string> calls;
    };
    // A pending update goes before the question of accounts: the second row has an account and
    // still shows a screen. With nothing pending, the account decides between the setup and no
    // call at all. The rows must stay in this order, as an account added in one is still there in
    // the next.
    const Case cases[] = {
        {"no account", false, false, {"setup"}}, // the accounts added stay for the later cases
        {"pending update", true, true, {"whats-new 5.3"}},
        {"an account", false, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the boarded flag these would be first launches and show the version 5 screen.
        settings().set(true, lists::AccountsController::kBoardedKey);
        whatsNewPending = c.pending;
        // The account from the second case is still there in the third, so it is added only if it
        // can't be found.
        if (c.account && !user("Reader", "Alpha"))
            addUser("Reader", "Alpha");
        showColumn();
        afterStartupDelay();
        EXPECT_EQ(presenter->calls, c.calls);
        if (c.pending) {
            EXPECT_EQ(shownScreen().largeTitle(),
                      "What's new in \nTarvel " + std::string(platform::kVersionMajorMinor));
            EXPECT_EQ(shownScreen().items().size(), 4u);
            EXPECT_TRUE(whatsNewPending) << "the flag stays for the launch to clear";
        }
        presenter->closeWhatsNew();
        relaunch();
        users.reset();
        presenter->calls.clear();
    }
}

TEST_F(StartupScreensTest, AColumnGoneBeforeTheDelayOpensNothing) {
    showColumn();
    relaunch();
    users.reset();
    // Two seconds are well past the one-second delay, so a step still queued for the old column
    // would have run by now. The flag must stay unset too, or the version 5 screen would be lost
    // to the next launch without having been seen.
    clock.advance(2s);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(presenter->calls.empty());
    EXPECT_FALSE(boarded());
}

class WhatsNewScreenTest : public ::testing::Test {
protected:
    // There is no window to lay the screen out, so the view and its table both get their frames by
    // hand. The width stays at 480 and the height is what the tests vary.
    std::shared_ptr<onboarding::WhatsNewController> screen(double height) {
        auto made = onboarding::WhatsNewController::create();
        made->setItems(onboarding::whatsNewItems());
        made->view()->setFrame(ui::Rect(0, 0, 480, height));
        made->tableView()->setFrame(ui::Rect(0, 0, 480, height));
        return made;
    }
    // Adds up the single row of section 0 and one row per item of section 1, so n items give n + 1
    // heights. Header and footer are left out, because the header is what gets worked out from the
    // sum.
    static double rowsHeight(onboarding::WhatsNewController& controller) {
        auto table = controller.tableView();
        double total = *controller.heightForRowAt(*table, makeIndexPath(0, 0));
        for (std::size_t i = 0; i < controller.items().size(); ++i)
            total += *controller.heightForRowAt(*table, makeIndexPath(1, static_cast<std::int64_t>(i)));
        return total;
    }
};

TEST_F(WhatsNewScreenTest, AnEmptyTitleTakesALineAndAnImageNarrowsTheText) {
    auto controller = screen(640);
    const double width = controller->availableWidth(*controller->tableView());
    EXPECT_EQ(width, 320);
    const std::string text(400, 'x');
    // These differ in the title alone, so equal heights mean that the title's line is reserved
    // even when it is blank.
    const onboarding::Item untitled{"", "Some text.", nullptr}, titled{"Title", "Some text.", nullptr};
    EXPECT_EQ(controller->itemHeight(untitled, width), controller->itemHeight(titled, width));
    const onboarding::Item plain{"T", "word word word word word word word word word word word word word word", nullptr};
    onboarding::Item pictured = plain;
    pictured.image = ui::Image::named("Widgets");
    ASSERT_TRUE(pictured.image);
    // An image costs the text 52 points of width: the pictured item at 320 must be as high as the
    // plain one at 320 - 52 = 268.
    EXPECT_EQ(controller->itemHeight(pictured, width), controller->itemHeight(plain, width - 52));
}

TEST_F(WhatsNewScreenTest, TheHeaderTakesTheGoldenShareOfTheFreeHeightAndNothingWhenTheContentOverflows) {
    auto tall = screen(900);
    auto table = tall->tableView();
    // The header gets 0.382 of what the rows and the fixed 52 leave, rounded up. If the rows took
    // 448, 400 would be free and the header would be ceil(152.8) = 153.
    const double free = 900 - 52 - rowsHeight(*tall);
    ASSERT_GT(free, 0);
    EXPECT_EQ(*tall->heightForHeaderInSection(*table, 0), std::ceil(free * 0.382));
    EXPECT_EQ(*tall->heightForHeaderInSection(*table, 1), 0);
    EXPECT_EQ(*tall->heightForFooterInSection(*table, 1), 20);

    // At a height of 200 the rows leave nothing over, and the header must stop at 0 instead of
    // turning negative.
    auto shortScreen = screen(200);
    EXPECT_EQ(*shortScreen->heightForHeaderInSection(*shortScreen->tableView(), 0), 0);
}

// A title longer than its column (as a longer language's is) wraps onto a second line and pushes the text down,
// which the row's measured height leaves room for: nothing of either is cut.
TEST_F(WhatsNewScreenTest, ALongTitleWrapsAndTheRowHoldsItAndTheWholeText) {
    // Pure red and pure blue can be told apart by channel in the bitmap. All three entries of each
    // set get the same ink, so it doesn't matter which one the cell picks.
    const ui::Color titleInk = ui::Color::sRGB(1, 0, 0), textInk = ui::Color::sRGB(0, 0, 1);
    auto face = corekit::CoreFace::light();
    face->cell.title = {titleInk, titleInk, titleInk};
    face->cell.text = {textInk, textInk, textInk};
    corekit::CoreFace::setCurrent(face);
    auto controller = screen(640);
    const double width = controller->availableWidth(*controller->tableView());
    const double titleLine = onboarding::ItemCell::boldFont()->lineHeight();
    const double textLine = onboarding::ItemCell::regularFont()->lineHeight();

    // The top and bottom pixel rows of the red (title) and blue (text) ink of the row drawn at its height.
    struct Ink {
        // -1 means that no pixel of that ink was found, which is what a row without a title has to
        // report.
        int titleTop = -1, titleBottom = -1, textTop = -1, textBottom = -1;
    };
    // Draws a cell for the item at exactly the height itemHeight() gives, then scans the bitmap
    // for both inks. The bitmap is no higher than the row, so text that the measured height has no
    // room for is missing from the result.
    const auto drawn = [&](const onboarding::Item& item) {
        auto cell = corekit::tables::CoreTableViewCell::make<onboarding::ItemCell>(
            corekit::tables::CoreTableViewCellStyle::defaultStyle, "item");
        cell->setTitle(item.title);
        cell->setText(item.text);
        cell->setImage(item.image);
        const double height = controller->itemHeight(item, width);
        cell->setFrame(ui::Rect(0, 0, 480, height));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 480, static_cast<int>(height));
        cairo_t* cairo = cairo_create(surface);
        // White paper has all channels at 255 and so counts as neither ink.
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_paint(cairo);
        {
            // The cell draws into the context on top of the stack. The inner block pops that
            // context and ends its life before the cairo_t under it is destroyed.
            ui::GraphicsContext context(cairo);
            ui::GraphicsContext::push(context);
            cell->drawContent(cell->bounds());
            ui::GraphicsContext::pop();
        }
        cairo_destroy(cairo);
        // Cairo may hold back drawing, so the surface must be flushed before its memory is read
        // directly.
        cairo_surface_flush(surface);
        Ink ink;
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int y = 0; y < static_cast<int>(height); ++y)
            for (int x = 0; x < 480; ++x) {
                // The stride is in bytes and may be more than 480 * 4, so the row offset is added
                // to the byte pointer and x counts whole pixels after the cast. ARGB32 is a
                // native-endian 32-bit value with alpha on top, hence the shifts by 16 and 8.
                const auto p = *(reinterpret_cast<const std::uint32_t*>(data + y * stride) + x);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // The limits drop faint antialiased edges: red covering half a white pixel gives
                // about (255, 128, 128), which is not below 128 and isn't counted.
                if (r > 200 && g < 128 && b < 128) {
                    // Rows are scanned downwards, so the first hit fixes the top and the last one
                    // to write leaves the bottom.
                    ink.titleTop = ink.titleTop < 0 ? y : ink.titleTop;
                    ink.titleBottom = y;
                } else if (b > 200 && r < 128 && g < 128) {
                    ink.textTop = ink.textTop < 0 ? y : ink.textTop;
                    ink.textBottom = y;
                }
            }
        cairo_surface_destroy(surface);
        return ink;
    };

    const std::string text = "Ja! Tarvel kann Artikel jetzt endlich beim Rollen als gelesen markieren.";
    const onboarding::Item shortTitle{"Gelesen", text, nullptr};
    const onboarding::Item longTitle{"Beim Blättern und Rollen automatisch als gelesen markieren", text, nullptr};
    // Both rows carry the same text, so a difference in where it lies comes from the title.
    const Ink one = drawn(shortTitle), two = drawn(longTitle);
    // Without these checks a row with no ink would bring its -1 into the arithmetic below.
    ASSERT_GE(one.titleTop, 0);
    ASSERT_GE(two.titleTop, 0);
    ASSERT_GE(two.textTop, 0);
    EXPECT_GT(two.titleBottom - two.titleTop, titleLine) << "the long title on two lines";
    EXPECT_GT(two.textTop, two.titleBottom) << "the text below the whole title";
    EXPECT_NEAR(two.textTop - one.textTop, titleLine, 1) << "the text one title line lower";
    EXPECT_NEAR(two.textBottom - one.textBottom, titleLine, 1) << "and whole: as many lines as under the short one";
    EXPECT_GT(one.textBottom - one.textTop, textLine) << "the fixture's text takes two lines";

    // A row without a title keeps the title's line blank: its text starts where a titled row's does.
    const Ink untitled = drawn({"", text, nullptr});
    EXPECT_EQ(untitled.titleTop, -1);
    EXPECT_NEAR(untitled.textTop, one.textTop, 1) << "the two layouts round the line's place apart";
    // The face is shared state, so it is unset again for the tests that follow.
    corekit::CoreFace::setCurrent(nullptr);
}

TEST_F(WhatsNewScreenTest, ItsHandlerRunsOnceWhenTheScreenGoes) {
    int runs = 0;
    {
        auto controller = onboarding::WhatsNewController::create();
        // The counter is declared outside the block because the handler runs as the controller is
        // destroyed at its closing brace.
        controller->setHandler([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tarvel::app
