/*
 * Puts the sidebar in a real GTK window, in light and then in dark, and checks colours at chosen
 * places of the pictures taken. The fixture fills an account in SetUp, show() builds the window
 * around a new sidebar, and take() captures it. The test then finds cells through the sidebar's
 * source and the table's layout, and converts their bounds to picture coordinates to know where to
 * probe. Animations move by hand: settle() runs the queued work and frames() ticks the display
 * link, so both come before a picture. close() ends a pass, since the next show() replaces every
 * object.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/windows/CoreWindow.h"
#include "lists/SectionHeaderCell.h"
#include "lists/SidebarController.h"
#include "lists/SidebarIcons.h"
#include "lists/StreamCell.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "store/ConnectorHooks.h"
#include "store/SavedSearch.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using corekit::tables::CoreTableViewCell;

using tarvel::test::colourAt;
using tarvel::test::inkIn;
using tarvel::test::inPicture;

// Some point of the area is not the column's background: a shape whose exact colour the test does not pin.
testing::AssertionResult drawnInSidebar(const test::Screenshot& shot, std::string_view what, ui::Rect area,
                                        const ui::Color& background) {
    return test::drawnIn(shot, what, area, background, 2);
}

// The sidebar of an account with folders, feeds, tags and a saved search, alone in a navigation in a window.
class SidebarScreenshotTest : public test::ModelTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        ModelTest::SetUp();
        // Owning the default main context lets this thread iterate it; GLib gives ownership to one
        // thread at a time and counts acquisitions, so TearDown releases it once to match.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        // AppState, the expanded folder ids and the settings outlive a test, so they are emptied
        // before the account is filled. Otherwise a folder opened by an earlier test would change
        // which rows exist.
        app::AppState::shared().discardForTesting();
        app::AppState::shared().setFilter(kFilterAll);
        Folder::discardExpandedIdsForTesting();
        settings().removeObject("expanded");
        settings().removeObject("app.folder-layout");
        // Appending an "s" does for the other types ("Feed" gives "Feeds") but not for
        // "SavedSearch", which therefore has its own title.
        ConnectorHooks::install({.sectionTitle = [](std::string_view type) {
            return std::optional<std::string>(type == "SavedSearch" ? "Saved Searches" : std::string(type) + "s");
        }});
        write([&] { m_user->setTitle("Reading"); });
        User::Defaults::forUser(*m_user)->set(platform::PropertyValue(std::int64_t{1}),
                                              User::Defaults::Key::sortSubscriptions);
        test::SubscriptionFixture streams(m_user);
        auto news = streams.add<Folder>("News", 3, 0);
        auto alpha = streams.add<Feed>("Alpha Daily", 2, 0);
        auto bravo = streams.add<Feed>("Bravo Weekly", 1, 0);
        streams.add<Feed>("Charlie", 12, 3);
        streams.setRequestError(*streams.add<Feed>("Delta Review", 0, 0));
        streams.add<Feed>("Echo", 245, 0);
        streams.putIn(*news, {alpha, bravo});
        streams.add<Folder>("Tech", 0, 0);
        streams.add<Tag>("Later", 4, 1);
        streams.add<SavedSearch>("Rust", 7, 0);
        // Expanded before the sidebar loads, because probeRows() expects the folder's triangle
        // turned and "Alpha Daily" present as an indented row.
        Folder::setExpanded(true, news->id(), true);
        // The shared manager is handed a pointer to a member of this fixture, so TearDown has to
        // take it back before the fixture is destroyed.
        corekit::anim::DisplayLinkManager::shared().setSource(&m_frames);
    }
    void TearDown() override {
        // The window and the sidebar go first, while the frame source, the face and the hooks they
        // were built with are still in place.
        close();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        ConnectorHooks::install({});
        settings().removeObject(m_user->id());
        settings().removeObject("expanded");
        User::Defaults::discardCacheForTesting();
        Folder::discardExpandedIdsForTesting();
        app::AppState::shared().discardForTesting();
        g_main_context_release(g_main_context_default());
        ModelTest::TearDown();
    }
    // Can be called twice: the test closes after each pass and TearDown closes again. With the
    // pointers already empty both conditions are skipped and the resets do nothing, which leaves
    // only settle().
    void close() {
        if (window)
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
        navigation.reset();
        sidebar.reset();
        settle();
    }
    // Visits the reader and main in turn, because work done on one can queue work on the other.
    // The empty block returns once the reader has reached it, then main is drained; four rounds
    // cover a chain of several hand-overs. A failed ASSERT leaves this helper only, not the test
    // that called it.
    static void settle() {
        for (int round = 0; round < 4; ++round) {
            lists::StreamsSource::io()->performAndWait(false, [](platform::Database&) {});
            ASSERT_TRUE(test::drainMainQueue());
        }
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            m_frames.tick();
    }
    // The appearance and the face become current before the window and the sidebar exist, so what
    // is created during loading already finds the right colours.
    void show(bool dark) {
        auto appearance = dark ? corekit::Appearance::dark() : corekit::Appearance::light();
        corekit::Appearance::setCurrent(appearance);
        face = appearance->streams;
        // Written into the face itself and dereferenced below for the window, so it has to be set
        // before the window is given its appearance.
        face->systemAppearance = dark ? ui::SystemAppearance::dark : ui::SystemAppearance::light;
        corekit::CoreFace::setCurrent(face);
        navigation = std::make_shared<test::GroupedNavigation>();
        window = corekit::CoreWindow::create(ui::Rect(0, 0, 320, 760), ui::Window::StyleMask::resizable);
        window->setSystemAppearance(*face->systemAppearance);
        sidebar = lists::SidebarController::create();
        navigation->setViewControllers({sidebar});
        window->setContentViewController(navigation);
        navigation->setFace(face);
        app::AppState::shared().saveUser(m_user.get());
        sidebar->userDidChangeTo(m_user.get(), 0);
        auto& host = ui::WindowHost::of(window);
        test::showAtWindowSize(host);
        // The order matters: rows arrive through the reader and main, and only then is there
        // something for the frames to animate to its end.
        settle();
        frames(120);
    }
    // Finds a row by its title or a section's header by the section's type: a header has id type
    // -1 and its type in id.section, so "Feed" gives the header above the feeds. The first match
    // in section order wins. An unknown title marks the test as failed, yet the caller goes on
    // with row 0 of section 0.
    IndexPath pathOf(const std::string& title) const {
        const auto& data = sidebar->source()->data();
        for (std::size_t s = 0; s < data.size(); ++s)
            for (std::size_t r = 0; r < data[s].size(); ++r)
                if (data[s][r].title == title || (data[s][r].id.type == -1 && data[s][r].id.section == title))
                    return makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
        ADD_FAILURE() << "no row " << title;
        return makeIndexPath(0, 0);
    }
    // Null in two cases: the table has no cell laid out for the row at present, or the cell is not
    // a T. Callers test the pointer before using it.
    template <typename T> std::shared_ptr<T> cellOf(const std::string& title) const {
        const auto& cells = sidebar->tableView()->tableLayout().cellForIndexPath();
        const auto found = cells.find(pathOf(title));
        return found == cells.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    }
    test::Screenshot take(const std::string& name) {
        // The widget has to go through a few frames first, so that the picture holds the state
        // just set and not the one painted before.
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
        return test::Screenshot::take(*window, name);
    }

    // The probes both pictures share: the folder's turned triangle, a feed's drawn placeholder, a count's ink, the
    // selected row's background against an unselected row's.
    void probeRows(const test::Screenshot& shot, const ui::Color& background) {
        // A failed ASSERT ends probeRows() alone; the calling test carries on with its own checks.
        auto news = cellOf<lists::StreamCell>("News");
        ASSERT_TRUE(news);
        EXPECT_TRUE(news->button()->isSelected());
        EXPECT_TRUE(drawnInSidebar(shot, "the folder's triangle",
                                   inPicture(*news->button(), news->button()->bounds(), *window), background));

        auto charlie = cellOf<lists::StreamCell>("Charlie");
        auto tech = cellOf<lists::StreamCell>("Tech");
        if (charlie) {
            // The qualified call takes the base class's content rect, which is not shortened for
            // the count as StreamCell's own can be.
            const ui::Rect content = charlie->CoreTableViewCell::contentRect(charlie->bounds());
            const ui::Size box = charlie->imageSize();
            // The icon starts at the content's leading edge and is centred in height, rounded down
            // to a whole point: a 45 point row with a 20 point box gives 12, not 12.5.
            const ui::Rect icon(content.minX(), std::floor((charlie->bounds().height() - box.height) / 2), box.width,
                                box.height);
            EXPECT_TRUE(
                drawnInSidebar(shot, "a feed's placeholder star", inPicture(*charlie, icon, *window), background));
        }
        // Counts end at the trailing edge, also on an indented row.
        for (const char* title : {"Echo", "Alpha Daily"}) {
            auto row = cellOf<lists::StreamCell>(title);
            ASSERT_TRUE(row);
            const ui::Rect content = row->CoreTableViewCell::contentRect(row->bounds());
            // Only the last 12 points of the content are searched: content ending at 300 gives the
            // strip from 288 to 300. A count that stopped short of the edge would leave it empty.
            const ui::Rect count(content.maxX() - 12, content.minY(), 12, content.height());
            // The count's colour is laid over the background first, because a translucent colour
            // appears in the picture as the mix of both.
            EXPECT_TRUE(inkIn(shot, std::string(title) + "'s count", inPicture(*row, count, *window),
                              test::over(row->countColor(), background)));
        }

        ASSERT_TRUE(tech);
        auto selected = cellOf<lists::StreamCell>("Rust");
        // The caller must have selected "Rust" before taking the picture.
        ASSERT_TRUE(selected && selected->isSelected());
        const ui::Rect selectedFrame = inPicture(*selected, selected->selectedBackgroundFrame(), *window);
        const ui::Color selectedColour = colourAt(shot, selectedFrame.minX() + 4, selectedFrame.midY());
        const auto rgb = [](const ui::Color& colour) { return colour.rgba(); };
        const auto a = rgb(selectedColour), b = rgb(background);
        // The largest difference on a single channel, so one channel is enough: (1, 1, 1) against
        // (0.8, 0.9, 1) gives 0.2 and passes the 0.15 below.
        const double distance =
            std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
        EXPECT_GT(distance, 0.15) << "the selected row's background";
        // The same spot in an unselected row has to match the background, otherwise a tint on all
        // rows would pass for a selection.
        const ui::Rect plainFrame = inPicture(*tech, tech->selectedBackgroundFrame(), *window);
        EXPECT_TRUE(
            shot.shows("an unselected row's background", plainFrame.minX() + 4, plainFrame.midY(), background, 0.05));
    }

    // Members are destroyed in reverse order, so the frame source and the clock outlive the window
    // and the sidebar, and the override ends before the clock it refers to.
    ui::ManualDisplayLinkSource m_frames{60};
    platform::ManualClock m_clock;
    platform::ClockOverride m_useClock{m_clock};
    std::shared_ptr<corekit::CoreFace> face;
    std::shared_ptr<test::GroupedNavigation> navigation;
    std::shared_ptr<corekit::CoreWindow> window;
    std::shared_ptr<lists::SidebarController> sidebar;
};

TEST_F(SidebarScreenshotTest, TheSidebarWithEverySectionOpenAndWithTheFeedsCollapsed) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const std::string suffix = dark ? "-dark" : "";
        show(dark);
        sidebar->tableView()->selectRow(pathOf("Rust"), false);
        frames(60);

        auto expanded = take("sidebar-expanded" + suffix);
        // A picture that could not be taken has no width, and its error tells why.
        ASSERT_GT(expanded.width(), 0) << expanded.error();
        const ui::Color background = colourAt(expanded, 310, 745); // below the rows
        EXPECT_EQ(corekit::brightness(background) < 0.5, dark) << "the column's own background";
        auto header = cellOf<lists::SectionHeaderCell>("Feed");
        ASSERT_TRUE(header && header->expanded());
        EXPECT_EQ(header->buttonCollapsed()->alpha(), 0);
        const ui::Rect chevron = inPicture(*header->button(), header->button()->bounds(), *window);
        // Narrowed to the middle 12 points of the button, so that ink elsewhere in its bounds
        // cannot pass for the chevron.
        const ui::Rect chevronBox(chevron.midX() - 6, chevron.minY(), 12, chevron.height());
        EXPECT_TRUE(drawnInSidebar(expanded, "the open section's chevron", chevronBox, background));
        probeRows(expanded, background);
        // The bar's sync and add buttons, drawn over the bar's own colour beside the title.
        const ui::Color bar = colourAt(expanded, 150, 8);
        for (const char* identifier : {"error.*", "sync", "add.*"}) {
            auto item =
                std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Button>(corekit::barItem(*sidebar, identifier));
            ASSERT_TRUE(item) << identifier;
            const auto& button = *item->button();
            EXPECT_TRUE(drawnInSidebar(expanded, identifier, inPicture(button, button.bounds(), *window), bar));
        }

        ASSERT_TRUE(sidebar->toggleSection(pathOf("Feed")));
        settle();
        frames(180);
        auto collapsed = take("sidebar-collapsed" + suffix);
        ASSERT_GT(collapsed.width(), 0) << collapsed.error();
        // Looked up again, since the reload may have given the header's row another cell.
        header = cellOf<lists::SectionHeaderCell>("Feed");
        ASSERT_TRUE(header && !header->expanded());
        EXPECT_EQ(test::describe(sidebar->source()->data())[3], (std::vector<std::string>{"#Feed"}));
        const auto& plus = *header->buttonCollapsed();
        const ui::Rect cell = header->bounds();
        // The inset takes a cell's width off both sides and a cell's height off top and bottom.
        // For a 320 by 30 cell an area remains only if the button's bounds exceed 640 by 60.
        const ui::Rect plusBox = inPicture(plus, plus.bounds().insetBy(cell.width(), cell.height()), *window);
        EXPECT_TRUE(drawnInSidebar(collapsed, "the collapsed section's +", plusBox, background));
        const ui::Rect turned = inPicture(*header->button(), header->button()->bounds(), *window);
        EXPECT_TRUE(drawnInSidebar(collapsed, "the collapsed section's chevron",
                                   ui::Rect(turned.midX() - 6, turned.minY(), 12, turned.height()), background));
        // The collapsed state is kept in the account's defaults, so the section is opened again;
        // otherwise the dark pass would start with it closed.
        ASSERT_TRUE(sidebar->toggleSection(pathOf("Feed")));
        settle();
        close();
    }
}

} // namespace
} // namespace tarvel
