// Selection, stepping, mouse and keyboard input and the context menu of a table, with a delegate that records what
// it is told in order.
#include <chrono>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "corekit/tables/CoreTableView_Selection.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {
namespace {

using namespace std::chrono_literals;

std::string name(IndexPath ip) {
    return std::to_string(indexPathSection(ip)) + "." + std::to_string(indexPathRow(ip));
}

// 44-point rows in sections, made from the table's "cell" pool; every selection message lands in the log.
class RecordingController final : public CoreTableViewDataSource, public CoreTableViewDelegate {
public:
    std::vector<std::int64_t> rows;
    std::vector<std::string> log;
    std::vector<IndexPath> unhighlightable, skipped;
    std::optional<std::pair<IndexPath, IndexPath>> redirect; // willSelect answers the second for the first
    std::optional<bool> shouldSelectNext;
    std::shared_ptr<ui::Menu> menu;

    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override {
        return static_cast<std::int64_t>(rows.size());
    }
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t s) override {
        return rows.at(static_cast<std::size_t>(s));
    }
    std::shared_ptr<CoreTableViewCell> cellForRowAt(CoreTableView& table, IndexPath) override {
        return table.dequeueReusableCell("cell");
    }
    std::optional<double> heightForRowAt(CoreTableView&, IndexPath) override { return 44; }
    std::optional<double> heightForHeaderInSection(CoreTableView&, std::int64_t) override { return 0; }
    std::optional<bool> shouldSkipIndexPath(CoreTableView&, IndexPath ip) override { return has(skipped, ip); }
    std::optional<bool> shouldHighlightRowAt(CoreTableView&, IndexPath ip) override {
        return !has(unhighlightable, ip);
    }
    bool didHighlightRowAt(CoreTableView&, IndexPath ip) override { return note("highlight", ip); }
    bool didUnhighlightRowAt(CoreTableView&, IndexPath ip) override { return note("unhighlight", ip); }
    std::optional<IndexPath> willSelectRowAt(CoreTableView&, IndexPath ip) override {
        note("willSelect", ip);
        return redirect && redirect->first == ip ? redirect->second : ip;
    }
    std::optional<IndexPath> willDeselectRowAt(CoreTableView&, IndexPath ip) override {
        note("willDeselect", ip);
        return ip;
    }
    bool didSelectRowAt(CoreTableView&, IndexPath ip) override { return note("didSelect", ip); }
    bool didDeselectRowAt(CoreTableView&, IndexPath ip) override { return note("didDeselect", ip); }
    std::optional<bool> tableViewShouldSelectNext(CoreTableView&) override { return shouldSelectNext; }
    std::optional<std::shared_ptr<ui::Menu>> contextMenuForCell(CoreTableView&, CoreTableViewCell&, IndexPath,
                                                                const ui::Event&) override {
        return menu;
    }

    // The log without the highlight traffic.
    std::vector<std::string> selections() const {
        std::vector<std::string> out;
        for (const auto& line : log)
            if (line.find("highlight") == std::string::npos)
                out.push_back(line);
        return out;
    }

private:
    static bool has(const std::vector<IndexPath>& rows, IndexPath ip) {
        return std::find(rows.begin(), rows.end(), ip) != rows.end();
    }
    bool note(const char* what, IndexPath ip) {
        log.push_back(std::string(what) + " " + name(ip));
        return true;
    }
};

// A 320 × 480 table filling a window, rows from the recording controller, a still clock and a manual display link.
class TableSelectionTest : public testing::Test {
protected:
    void SetUp() override {
        anim::DisplayLinkManager::shared().setSource(&source);
        CoreFace::setCurrent(CoreFace::light());
        table->setDataSource(controller);
        table->setDelegate(controller);
        table->registerCell("cell", [](const std::string& id) {
            return CoreTableViewCell::create(CoreTableViewCellStyle::defaultStyle, id);
        });
        window->setContentView(table);
        controller->rows = {10};
        table->reloadData(false, 0);
    }
    void TearDown() override {
        CoreTableView::setContextMenuPresenter(nullptr);
        table->tableLayout().resetViewMaps();
        anim::DisplayLinkManager::shared().setSource(nullptr);
        CoreFace::setCurrent(nullptr);
    }

    // A mouse event over the middle of a row's place (rows from the top, in window coordinates y up).
    void mouse(ui::EventType type, double rowPosition, std::uint64_t modifiers = 0) {
        ui::Event event;
        event.type = type;
        event.locationInWindow = {100, 480 - (rowPosition * 44 + 22)};
        event.modifierFlags = modifiers;
        event.clickCount = 1;
        window->sendEvent(event);
    }
    void click(double rowPosition) {
        mouse(ui::EventType::leftMouseDown, rowPosition);
        mouse(ui::EventType::leftMouseUp, rowPosition);
    }
    void key(char32_t arrow, std::uint16_t code, std::uint64_t modifiers = 0) {
        ui::Event event;
        event.type = ui::EventType::keyDown;
        event.keyCode = code;
        event.characters = event.charactersIgnoringModifiers = std::u32string(1, arrow);
        event.modifierFlags = modifiers | ui::modifierFlags::numericPad | ui::modifierFlags::function;
        window->sendEvent(event);
    }
    std::shared_ptr<CoreTableViewCell> cellAt(IndexPath ip) {
        const auto& cells = table->tableLayout().cellForIndexPath();
        auto it = cells.find(ip);
        return it == cells.end() ? nullptr : it->second;
    }
    void selectAtStart(IndexPath ip) {
        table->selectRow(ip, 0);
        controller->log.clear();
    }
    std::vector<IndexPath> selected() const { return table->indexPathsForSelectedRows(); }
    static void drainMainQueue() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
    std::shared_ptr<CoreTableView> table = CoreTableView::create(CoreTableViewStyle::plain, ui::Rect(0, 0, 320, 480));
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 320, 480));
};

using Log = std::vector<std::string>;

TEST_F(TableSelectionTest, ClicksTellTheDelegateInOrder) {
    selectAtStart(makeIndexPath(0, 2));
    click(2);
    EXPECT_EQ(controller->selections(), Log{"didSelect 0.2"}) << "the selected row again: once, no deselect";
    EXPECT_TRUE(cellAt(makeIndexPath(0, 2))->isSelected());

    controller->log.clear();
    click(4);
    EXPECT_EQ(controller->log, (Log{"highlight 0.4", "unhighlight 0.4", "willSelect 0.4", "willDeselect 0.2",
                                    "didDeselect 0.2", "didSelect 0.4"}));
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 4)});
    EXPECT_FALSE(cellAt(makeIndexPath(0, 2))->isSelected());
    EXPECT_TRUE(cellAt(makeIndexPath(0, 4))->isSelected());
    EXPECT_FALSE(table->selecting());
}

TEST_F(TableSelectionTest, TheDelegateCanRefuseTheHighlightOrRedirectTheSelection) {
    selectAtStart(makeIndexPath(0, 1));
    controller->unhighlightable = {makeIndexPath(0, 6)};
    click(6);
    EXPECT_TRUE(selected().empty()) << "a refused highlight clears the selection on release";
    EXPECT_EQ(controller->selections(), (Log{"willDeselect 0.1", "didDeselect 0.1"}));

    controller->log.clear();
    controller->redirect = {{makeIndexPath(0, 3), makeIndexPath(0, 7)}};
    click(3);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 7)});
    EXPECT_EQ(controller->selections(), (Log{"willSelect 0.3", "didSelect 0.7"}));
    EXPECT_TRUE(cellAt(makeIndexPath(0, 7))->isSelected());
    EXPECT_FALSE(cellAt(makeIndexPath(0, 3))->isSelected());
}

TEST_F(TableSelectionTest, ADragHighlightsTheRowsItCrossesAndSelectsWhereItEnds) {
    mouse(ui::EventType::leftMouseDown, 3);
    EXPECT_TRUE(cellAt(makeIndexPath(0, 3))->isHighlighted());
    EXPECT_TRUE(table->isBusy());
    mouse(ui::EventType::leftMouseDragged, 5);
    EXPECT_FALSE(cellAt(makeIndexPath(0, 3))->isHighlighted());
    EXPECT_TRUE(cellAt(makeIndexPath(0, 5))->isHighlighted());
    mouse(ui::EventType::leftMouseUp, 5);
    EXPECT_EQ(controller->log, (Log{"highlight 0.3", "highlight 0.5", "unhighlight 0.3", "unhighlight 0.5",
                                    "willSelect 0.5", "didSelect 0.5"}));
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 5)});
    EXPECT_FALSE(table->isBusy());
}

TEST_F(TableSelectionTest, AStillPointerFollowsTheRowsMovingUnderItOnThePeriodicEvents) {
    mouse(ui::EventType::leftMouseDown, 3);
    table->setPaddingTop(44, false); // row 2 now lies under the pointer
    clock.advance(900ms);
    EXPECT_TRUE(cellAt(makeIndexPath(0, 3))->isHighlighted()) << "the first periodic event comes after a second";
    clock.advance(100ms);
    EXPECT_TRUE(cellAt(makeIndexPath(0, 2))->isHighlighted());
    table->setPaddingTop(88, false);
    clock.advance(100ms);
    EXPECT_TRUE(cellAt(makeIndexPath(0, 1))->isHighlighted()) << "then every tenth of a second";
    mouse(ui::EventType::leftMouseUp, 3);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 1)});

    controller->log.clear();
    table->setPaddingTop(0, false);
    clock.advance(2s);
    EXPECT_TRUE(controller->log.empty()) << "the periodic events stop with the release";
}

TEST_F(TableSelectionTest, AClickOnEmptySpaceDeselectsEveryRowOnce) {
    selectAtStart(makeIndexPath(0, 8));
    click(10); // below the last row
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(controller->selections(), (Log{"willDeselect 0.8", "didDeselect 0.8"}));
}

TEST_F(TableSelectionTest, ATransactionCutWithoutCommitDrawsTheOldSelectionAgain) {
    selectAtStart(makeIndexPath(0, 2));
    mouse(ui::EventType::leftMouseDown, 6);
    EXPECT_FALSE(cellAt(makeIndexPath(0, 2))->isSelected()) << "not drawn selected while the mouse is down";
    window->setContentView(nullptr); // the window goes away under the pointer
    EXPECT_FALSE(table->selecting());
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 2)});
    EXPECT_TRUE(cellAt(makeIndexPath(0, 2))->isSelected());
    EXPECT_FALSE(cellAt(makeIndexPath(0, 6))->isHighlighted());
    EXPECT_EQ(controller->selections(), Log{});
    clock.advance(2s); // no periodic event finds a transaction
    EXPECT_FALSE(table->isBusy());
}

TEST_F(TableSelectionTest, ControlClickStartsNoSelection) {
    mouse(ui::EventType::leftMouseDown, 4, ui::modifierFlags::control);
    EXPECT_FALSE(table->selecting());
    mouse(ui::EventType::leftMouseUp, 4);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(controller->selections(), Log{});
}

TEST_F(TableSelectionTest, SteppingRecordsTheDirectionAndRefusesWhatLiesOutside) {
    EXPECT_EQ(table->selectNext(), makeIndexPath(0, 0));
    EXPECT_EQ(table->selectNext(), makeIndexPath(0, 1));
    EXPECT_EQ(table->selectionDirection(), 1);
    EXPECT_EQ(table->selectPrevious(), makeIndexPath(0, 0));
    EXPECT_EQ(table->selectionDirection(), -1);
    EXPECT_EQ(table->selectRow(makeIndexPath(0, 0), 0), makeIndexPath(0, 0));
    EXPECT_EQ(table->selectRow(makeIndexPath(0, 10), 1), std::nullopt) << "beyond the section's end";
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 0)});
    EXPECT_FALSE(table->selectingNext);

    mouse(ui::EventType::leftMouseDown, 5);
    EXPECT_EQ(table->selectNext(), std::nullopt) << "a mouse transaction runs";
    EXPECT_EQ(table->selectRow(makeIndexPath(0, 3), 1), std::nullopt);
    mouse(ui::EventType::leftMouseUp, 5);
}

TEST_F(TableSelectionTest, SteppingStopsAtAnEmptySectionAndStepsOverSkippedRows) {
    controller->rows = {2, 0, 3};
    controller->skipped = {makeIndexPath(2, 1)};
    table->reloadData(false, 0);
    struct Case {
        std::optional<IndexPath> from, after, before;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, makeIndexPath(0, 0), makeIndexPath(2, 2)},
             {makeIndexPath(0, 1), std::nullopt, makeIndexPath(0, 0)},
             {makeIndexPath(2, 0), makeIndexPath(2, 2), std::nullopt},
             {makeIndexPath(2, 2), std::nullopt, makeIndexPath(2, 0)},
         }) {
        const std::string at = c.from ? name(*c.from) : "none";
        EXPECT_EQ(table->indexPathAfter(c.from), c.after) << at;
        EXPECT_EQ(table->indexPathBefore(c.from), c.before) << at;
    }
    EXPECT_EQ(table->lastIndexPath(), makeIndexPath(2, 2));
}

TEST_F(TableSelectionTest, TheArrowKeysStepAndWithOptionGoToTheEnds) {
    window->makeFirstResponder(table);
    key(ui::functionKey::downArrow, ui::keyCode::downArrow);
    key(ui::functionKey::downArrow, ui::keyCode::downArrow);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 1)});
    key(ui::functionKey::downArrow, ui::keyCode::downArrow, ui::modifierFlags::option);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 9)});
    EXPECT_EQ(table->selectionDirection(), 1);

    controller->log.clear();
    key(ui::functionKey::downArrow, ui::keyCode::downArrow, ui::modifierFlags::option);
    EXPECT_EQ(controller->log, Log{}) << "the last row is already selected";
    key(ui::functionKey::upArrow, ui::keyCode::upArrow, ui::modifierFlags::option);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 0)});
    EXPECT_EQ(table->selectionDirection(), -1);

    controller->log.clear();
    controller->shouldSelectNext = false;
    key(ui::functionKey::downArrow, ui::keyCode::downArrow);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 0)});
    EXPECT_EQ(controller->log, Log{});

    controller->rows = {};
    table->reloadData(false, 0);
    controller->log.clear();
    key(ui::functionKey::downArrow, ui::keyCode::downArrow, ui::modifierFlags::option);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(controller->log, Log{}) << "an empty table";
}

TEST_F(TableSelectionTest, DirectChangesSkipTheDelegateAndNeedSelectionAllowed) {
    table->markRowSelected(makeIndexPath(0, 3));
    table->markRowSelected(makeIndexPath(0, 1));
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 1)});
    EXPECT_FALSE(cellAt(makeIndexPath(0, 3))->isSelected());
    EXPECT_TRUE(cellAt(makeIndexPath(0, 1))->isSelected());
    table->allowsSelection = false;
    table->markRowSelected(makeIndexPath(0, 5));
    table->markRowDeselected(makeIndexPath(0, 1));
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 1)});
    table->allowsSelection = true;

    controller->rows = {40};
    table->reloadData(false, 0);
    controller->log.clear();
    table->selectRow(makeIndexPath(0, 30), true);
    EXPECT_EQ(selected(), std::vector<IndexPath>{makeIndexPath(0, 30)});
    EXPECT_EQ(table->bounds().minY(), 31 * 44 + 10 - 480) << "scrolled at once to show the row with its margin";
    EXPECT_EQ(controller->selections(), Log{});
}

TEST_F(TableSelectionTest, AContextMenuKeepsTheTableBusyUntilItCloses) {
    std::function<void()> closeMenu;
    int presented = 0;
    CoreTableView::setContextMenuPresenter(
        [&](const std::shared_ptr<ui::Menu>&, const ui::Event&, ui::View&, std::function<void()> onClosed) {
            ++presented;
            closeMenu = std::move(onClosed);
            return true;
        });
    auto row = cellAt(makeIndexPath(0, 2));
    ui::Event right;
    right.type = ui::EventType::rightMouseDown;

    controller->menu = ui::Menu::create();
    row->rightMouseDown(right);
    drainMainQueue();
    EXPECT_FALSE(row->contextMenuFocusRing()) << "a menu without items is no menu";
    EXPECT_FALSE(table->contextMenuCell());
    EXPECT_FALSE(table->isBusy());
    EXPECT_EQ(presented, 0);

    controller->menu->addItem(ui::MenuItem::create("Mark as Read"));
    row->rightMouseDown(right);
    EXPECT_EQ(presented, 0) << "shown from the main queue";
    drainMainQueue();
    EXPECT_EQ(presented, 1);
    EXPECT_TRUE(row->contextMenuFocusRing());
    EXPECT_TRUE(table->isBusy());
    closeMenu();
    EXPECT_FALSE(table->contextMenuCell());
    EXPECT_FALSE(table->isBusy());
}

} // namespace
} // namespace tarvel::corekit::tables
