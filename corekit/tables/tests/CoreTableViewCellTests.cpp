/*
 * Tests a row by itself and then rows inside a table. The first fixture drives one ProbeCell by
 * hand: a test changes its hash, face, selection, frame or column, then asks willDisplay or reads
 * the geometry to see the effect. The second fixture uses a loaded table, whose controller
 * supplies the menu and records button presses. Face, defaults, visibility tests, image folder and
 * menu presenter are program-wide, so each is put back by a TearDown or at the end of its test.
 */
#include <filesystem>
#include <memory>

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "corekit/controls/CoreButton.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit::tables {
namespace {

// A row with a settable display hash and title font that counts how often its selected background is refreshed.
class ProbeCell final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    // Tests write this directly and the cell is not told; a new value counts only when willDisplay
    // next reads it. Empty means the row has no hash to compare.
    std::optional<std::int64_t> hash;
    // The size matters: the widest content is 45 title sizes, here 45 * 13 = 585 points.
    fonts::FontRef font = ui::Font::system(13, ui::FontWeight::regular);
    int backgroundUpdates = 0;

    std::optional<std::int64_t> displayHash() const override { return hash; }
    fonts::FontRef titleFont() const override { return font; }
    // Counts first and then runs the base version, so the background still changes as in an
    // ordinary row.
    void updateSelectedBackground() override {
        ++backgroundUpdates;
        CoreTableViewCell::updateSelectedBackground();
    }
};

class CoreTableViewCellTest : public testing::Test {
protected:
    void SetUp() override { CoreFace::setCurrent(CoreFace::light()); }
    // Runs after a failed assertion too, so the one test that sets the classic appearance cannot
    // leave it on for the others.
    void TearDown() override {
        CoreFace::setCurrent(nullptr);
        platform::UserDefaults::standard()->removeObject("appearance.classic");
    }
    static void postFirstResponderChange() {
        platform::NotificationCenter::defaultCenter().post("CoreWindow.FirstResponderDidChange");
    }
    // Built while the fixture is constructed, so before SetUp makes the light face current.
    std::shared_ptr<ProbeCell> cell = [] {
        auto made = CoreTableViewCell::make<ProbeCell>(CoreTableViewCellStyle::defaultStyle, "cell");
        made->setFrame(ui::Rect(0, 0, 320, 44));
        return made;
    }();
};

TEST_F(CoreTableViewCellTest, AnUnchangedHashSkipsRedrawsThatInvalidationAndResizingForce) {
    cell->hash = 7;
    cell->invalidateDisplay();
    EXPECT_TRUE(cell->willDisplay()) << "invalidated: drawn";
    EXPECT_EQ(cell->lastDisplayHash(), 7);
    cell->setNeedsDisplay();
    EXPECT_FALSE(cell->willDisplay()) << "the same hash: skipped";
    // Forces a draw with hash 7 and then sees the same hash skipped, so the filter is known to be
    // active and only the resize can explain the next draw.
    cell->invalidateDisplay();
    EXPECT_TRUE(cell->willDisplay());
    cell->setNeedsDisplay();
    ASSERT_FALSE(cell->willDisplay());
    cell->setFrame(ui::Rect(0, 0, 320, 60)); // the content view's size changes
    EXPECT_TRUE(cell->willDisplay()) << "a new size draws once";
    cell->setNeedsDisplay();
    EXPECT_FALSE(cell->willDisplay());
    cell->hash = 8;
    cell->setNeedsDisplay();
    EXPECT_TRUE(cell->willDisplay()) << "a new hash";
    // Without a hash there is nothing to compare, so a request passes even though nothing else
    // changed.
    cell->hash.reset();
    cell->setNeedsDisplay();
    cell->setNeedsDisplay();
    EXPECT_TRUE(cell->willDisplay()) << "no hash: no filter";
}

TEST_F(CoreTableViewCellTest, AUniformFaceSelectsByTheBackgroundAlone) {
    auto uniform = CoreFace::light();
    // Makes the selected colours of all five kinds of content equal to the normal ones. Selecting
    // then changes nothing in the content's drawing, and the cell can leave it alone.
    for (auto* content : {&uniform->cell.title, &uniform->cell.text, &uniform->cell.headerLeading,
                          &uniform->cell.headerTrailing, &uniform->cell.image})
        content->selected = content->unemphasizedSelected = content->normal;
    cell->setFace(uniform);
    EXPECT_FALSE(cell->needsDisplayOnStateChange());
    cell->hash = 1;
    cell->invalidateDisplay();
    cell->setNeedsDisplay(); // filtered: willDisplay is false again
    // Makes the next check meaningful: with hash 1 still in place, a wrongly requested redraw
    // would be filtered out and go unnoticed.
    cell->hash = 2;          // a redraw request would now pass the filter
    cell->setSelected(true);
    EXPECT_FALSE(cell->willDisplay()) << "no redraw asked";
    ASSERT_TRUE(cell->selectedBackgroundView());
    EXPECT_EQ(cell->selectedBackgroundView()->superview().get(), cell.get());

    auto contrasting = CoreFace::light();
    contrasting->cell.text.unemphasizedSelected = ui::Color::sRGB(1, 0, 0); // one colour of one triple differs
    cell->setFace(contrasting);
    EXPECT_TRUE(cell->needsDisplayOnStateChange());
    // A fresh hash again, so the redraw requested by deselecting is not filtered out.
    cell->hash = 3;
    cell->setSelected(false);
    EXPECT_TRUE(cell->willDisplay());
    EXPECT_FALSE(cell->selectedBackgroundView());
}

TEST_F(CoreTableViewCellTest, TheFirstResponderIsObservedOnceWhileSelectedAndNotAfterReuse) {
    cell->setSelected(true);
    // Selecting a selected row must not register a second time; with two registrations the post
    // below would count 2.
    cell->setSelected(true);
    EXPECT_TRUE(cell->isObserving());
    // Selecting may refresh the background by itself, so the count restarts to measure the
    // notification alone.
    cell->backgroundUpdates = 0;
    postFirstResponderChange();
    EXPECT_EQ(cell->backgroundUpdates, 1) << "one registration";

    cell->setSelected(false);
    cell->backgroundUpdates = 0;
    postFirstResponderChange();
    EXPECT_EQ(cell->backgroundUpdates, 0);

    cell->setSelected(true);
    const auto swipe = cell->swipeInfo();
    // Shifts the row 40 points left, as a half-finished swipe would; reuse has to undo it, or the
    // next row shown by this cell would start displaced.
    cell->setSublayerTransform3D(ui::Transform3D::makeTranslation(-40, 0, 0));
    cell->setTitle("Title");
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isObserving());
    EXPECT_FALSE(cell->selectedBackgroundView());
    EXPECT_NE(cell->swipeInfo(), swipe) << "a new swipe state";
    EXPECT_EQ(cell->sublayerTransform3D(), ui::Transform3D::identity());
    EXPECT_FALSE(cell->title());
    cell->backgroundUpdates = 0;
    postFirstResponderChange();
    EXPECT_EQ(cell->backgroundUpdates, 0);
}

TEST_F(CoreTableViewCellTest, ARowInAColumnHiddenBeforeThePinnedOneDrawsOnlyOnceVisible) {
    class PinnedColumn final : public ui::ViewController, public ui::SizeableViewController {
    public:
        std::shared_ptr<ui::ViewController> navigationBarController() const override { return nullptr; }
        std::shared_ptr<ui::ViewController> toolbarController() const override { return nullptr; }
    };
    auto column = std::make_shared<PinnedColumn>();
    auto table = CoreTableView::create(CoreTableViewStyle::plain, ui::Rect(0, 0, 320, 400));
    column->setView(table);
    // The cell is tied to the table by hand, without a data source; through the table it can be
    // traced to the column whose view the table is.
    cell->setTableView(table);
    bool hidden = true;
    // The test matches this one column by address. It captures local variables by reference, so it
    // is removed before they go out of scope.
    setColumnVisibilityTests(nullptr, [&](const ui::ViewController& c) { return hidden && &c == column.get(); });

    cell->invalidateDisplay();
    // The refused draw is not lost: the cell remembers it, and didBecomeVisible asks for it again
    // once the column shows.
    EXPECT_FALSE(cell->willDisplay());
    EXPECT_TRUE(cell->needsDisplayOnBecomingVisible());
    hidden = false;
    cell->didBecomeVisible(*column);
    EXPECT_TRUE(cell->willDisplay());
    EXPECT_FALSE(cell->needsDisplayOnBecomingVisible());
    setColumnVisibilityTests(nullptr, nullptr);
}

TEST_F(CoreTableViewCellTest, TheContentIsACentredColumnOfAtMostFortyFiveTitleSizes) {
    cell->setFrame(ui::Rect(0, 0, 1000, 44));
    EXPECT_EQ(cell->maxContentWidth(), 585);
    // The insets take 20 points at each side, leaving 960, and half of the 375 left over is 187.5,
    // rounded down. The height is 44 less 7 above and below.
    EXPECT_EQ(cell->contentRect(cell->bounds()), ui::Rect(20 + 187, 7, 585, 30)) << "20 + floor((960 - 585) / 2)";
    // The selected background: the column and its insets (625 wide at 187), 10 points in at each side.
    EXPECT_EQ(cell->selectedBackgroundFrame(), ui::Rect(197, 0, 605, 44));

    const ui::Font& font = *cell->font;
    // 300 less the insets is 260, under the cap of 585, so nothing is centred. The 5 points of
    // extra left inset in the next check simply add to the 20.
    EXPECT_EQ(CoreTableViewCell::contentMinX(300, {}, font), 20) << "narrower than the cap: the left insets";
    EXPECT_EQ(CoreTableViewCell::contentMinX(300, {0, 5, 0, 5}, font), 25);
    EXPECT_EQ(CoreTableViewCell::contentMinX(1000, {}, font), 207);

    // The same cell answers differently at once, so the setting is read on each call and not kept
    // from when the cell was made.
    platform::UserDefaults::standard()->set(platform::PropertyValue(true), "appearance.classic");
    EXPECT_EQ(cell->selectedBackgroundFrame(), cell->bounds()) << "full width and square";
    // The classic insets are 15 points at each side: 300 - 30 = 270.
    EXPECT_EQ(cell->contentRect(ui::Rect(0, 0, 300, 44)), ui::Rect(15, 7, 270, 30));
}

TEST_F(CoreTableViewCellTest, ImageNamesStayInsideTheResourceFolder) {
    test::TempDir root;
    std::filesystem::create_directories(root.path() / "resources");
    const auto writePicture = [](const std::filesystem::path& path) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
        ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
    };
    writePicture(root.path() / "resources" / "inside.png");
    // This picture really exists, so a failed load below comes from where it lies and not from a
    // missing file.
    writePicture(root.path() / "outside.png");
    ui::Image::setResourceDirectory(root.path() / "resources");

    cell->setImageName("inside");
    EXPECT_TRUE(cell->image()) << "the control case loads";
    for (const std::string& name :
         {std::string("../outside"), (root.path() / "outside").string(), std::string("/etc/x")}) {
        cell->setImageName(name);
        EXPECT_FALSE(cell->image()) << name;
    }
    cell->setImageName("inside");
    // The line before loads a picture again, so that there is one for the empty name to clear.
    cell->setImageName(std::nullopt);
    EXPECT_FALSE(cell->image());
    ui::Image::setResourceDirectory({});
}

class CoreTableViewCellInTable : public test::RowsTableTest {
protected:
    void SetUp() override {
        RowsTableTest::SetUp();
        controller->rows = {10};
        table->reloadData(false, 0);
        // Stands in for the real menu: it reports the menu as shown and keeps the closing
        // callback, so a test decides when the menu closes.
        CoreTableView::setContextMenuPresenter(
            [this](const std::shared_ptr<ui::Menu>&, const ui::Event&, ui::View&, std::function<void()> onClosed) {
                closeMenu = std::move(onClosed);
                return true;
            });
    }
    void TearDown() override {
        // The presenter captures this fixture, so it must go before the fixture is destroyed.
        CoreTableView::setContextMenuPresenter(nullptr);
        RowsTableTest::TearDown();
    }
    static ui::Event click(ui::EventType type, std::uint64_t modifiers = 0) {
        ui::Event event;
        event.type = type;
        event.modifierFlags = modifiers;
        return event;
    }
    std::function<void()> closeMenu;
};

TEST_F(CoreTableViewCellInTable, ARightClickOnAnotherRowReplacesTheVisibleRing) {
    auto first = cellAt(makeIndexPath(0, 1)), second = cellAt(makeIndexPath(0, 2));
    first->rightMouseDown(click(ui::EventType::rightMouseDown));
    EXPECT_FALSE(first->contextMenuFocusRing()) << "no menu offered: no ring";
    EXPECT_FALSE(table->contextMenuCell());

    // From here the controller offers a menu, and the same click that did nothing above now draws
    // a ring and marks the table busy.
    controller->menu = ui::Menu::create();
    controller->menu->addItem(ui::MenuItem::create("Open"));
    first->rightMouseDown(click(ui::EventType::rightMouseDown));
    ASSERT_TRUE(first->contextMenuFocusRing());
    EXPECT_EQ(first->contextMenuFocusRing()->borderWidth(), 2);
    EXPECT_EQ(first->contextMenuFocusRing()->zPosition(), 9);
    EXPECT_EQ(first->contextMenuFocusRing()->superlayer(), first->contentView()->layer());
    EXPECT_EQ(table->contextMenuCell(), first);
    EXPECT_TRUE(table->isBusy());

    second->mouseDown(click(ui::EventType::leftMouseDown, ui::modifierFlags::control)); // Control-click
    EXPECT_FALSE(first->contextMenuFocusRing()) << "the other row's ring is gone";
    ASSERT_TRUE(second->contextMenuFocusRing());
    EXPECT_EQ(table->contextMenuCell(), second);

    // The presenter runs only when the main queue does. Until then closeMenu is empty, and calling
    // an empty std::function throws.
    while (g_main_context_iteration(nullptr, FALSE)) { // the menu shows from the main queue
    }
    closeMenu();
    EXPECT_FALSE(table->contextMenuCell());
    // The cell gives up its ring as soon as the menu closes, without waiting for the fade to end.
    EXPECT_FALSE(second->contextMenuFocusRing()) << "fading out";

    first->rightMouseDown(click(ui::EventType::rightMouseDown));
    // Keeps its own hold on the ring, since the cell drops it on reuse and the last check still
    // needs it.
    const auto ring = first->contextMenuFocusRing();
    ASSERT_TRUE(ring);
    first->prepareForReuse();
    EXPECT_FALSE(first->contextMenuFocusRing());
    EXPECT_FALSE(ring->superlayer()) << "reuse takes the ring off the row";
}

TEST_F(CoreTableViewCellInTable, AButtonInARowReachesTheDelegateWithItsRow) {
    auto row = cellAt(makeIndexPath(0, 4));
    auto button = CoreButton::create();
    row->contentView()->addSubview(button);
    // Calls the action directly, without a click; the row has to find its own index path through
    // its table.
    row->cellButtonAction(*button);
    EXPECT_EQ(controller->buttonPresses, std::vector<IndexPath>{makeIndexPath(0, 4)});

    auto loose = CoreTableViewCell::create(CoreTableViewCellStyle::defaultStyle, "cell");
    loose->cellButtonAction(*button);
    EXPECT_EQ(controller->buttonPresses.size(), 1u) << "a row outside a table sends nothing";
}

} // namespace
} // namespace tarvel::corekit::tables
