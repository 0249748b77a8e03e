/*
 * Gives tests a root whose columns write what they are told into one log and whose frames come
 * when the test sends them. The fixture resets process-wide state before and after a test:
 * settings, app state, face and display link source. show() stores a layout if given one, builds
 * the root through the factory and puts it in a window; the factory's makers enter the columns in
 * a map, where tests reach them by id. relaunch() takes root and window down again but leaves the
 * settings, so a test can show the root anew from what was stored.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ColumnFactory.h"
#include "app/MainWindow.h"
#include "app/Restoration.h"
#include "app/RootColumns.h"
#include "appcore/AccountsColumn.h"
#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/BrowserColumn.h"
#include "appcore/Flags.h"
#include "appcore/SidebarColumn.h"
#include "appcore/StateChangeHandling.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "store/Item.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::test {

// A column view that can hold the focus.
class FocusableView final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool acceptsFirstResponder() const override { return true; }
};

// A column of every kind the root knows: it records the state changes and restorations it hears into a log the
// test shares, and answers as told.
class RecordingColumn final : public corekit::nav::CoreSizeableViewController,
                              public app::StateChangeHandling,
                              public app::AccountsColumn,
                              public app::SidebarColumn,
                              public app::ArticleListColumn,
                              public app::ArticlePaneColumn,
                              public app::BrowserColumn {
public:
    // The log is held by reference and shared by the columns, which is what lets a test check the
    // order in which they were told.
    RecordingColumn(std::string id, double width, std::vector<std::string>& log)
        : m_id(std::move(id)), m_width(width), m_log(log) {}

    std::string id() const override { return m_id; }
    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return 100; }
    // The ceiling follows the present width: a flexible column has none, while streams at 250 may
    // grow to 600. Giving a flexible column a fixed width brings the 600 in.
    double maxWidth() const override { return m_width == kFlexibleWidth ? kFlexibleWidth : 600; }
    void loadView() override { setView(std::make_shared<FocusableView>(ui::Rect(0, 0, 400, 800))); }
    bool validate() override {
        ++validations;
        return false;
    }
    int validations = 0; // the navigation's validation passes that reached the column

    void filterDidChangeTo(std::int64_t filter, int) override { note("filter " + std::to_string(filter)); }
    void userDidChangeTo(const User* user, int) override { note("user " + (user ? user->id() : "none")); }

    bool restore(const User& user) override {
        // Noted before the callback runs, so whatever the callback causes comes later in the log.
        note("restore account " + user.id());
        if (onAccountRestore)
            onAccountRestore();
        return answers;
    }
    bool restore(const User& user, const Stream::Object*) override {
        note("restore sidebar " + user.id());
        return answers;
    }
    double defaultWidth() const override { return m_width; }
    // Default and present width are one value here, so setting the default also resizes the
    // column.
    void setDefaultWidth(double width) override { m_width = width; }
    void layoutClassDidChange(app::LayoutClass layoutClass) override {
        note("class " + std::to_string(app::rawValue(layoutClass)));
    }
    void refreshRowHeights() override {}
    bool restore(const Stream::Object&, const std::shared_ptr<Item>& item) override {
        note("restore list " + (item ? item->id() : "none"));
        return answers;
    }
    // Does more than take a note: it clears the app's current article, as tests check through
    // itemId(). It saves null rather than broadcasting a change.
    void deselectAll() override {
        note("deselect");
        app::AppState::shared().saveItem(nullptr);
    }
    void selectPrevious(bool) override { note("previous"); }
    // Kept in a field and not logged, so tests that compare the whole log are not disturbed by it.
    void setTitleAlignment(int alignment) override { titleAlignment = alignment; }
    void itemOrderDidChange() override { note("order changed"); }
    void itemGroupingDidChange() override { note("grouping changed"); }
    std::shared_ptr<Item> item() const override { return shown; }
    // Stores the article silently; a test sees the change in shown, not in the log.
    void itemDidChangeTo(const std::shared_ptr<Item>& item, int, bool) override { shown = item; }
    // Goes by whether there is an article, not by the answers flag that the other restorations
    // return.
    bool restore(const std::shared_ptr<Item>& item) override {
        note("restore article " + (item ? item->id() : "none"));
        return item != nullptr;
    }
    void reveal() override { note("reveal"); }
    void selectNext(bool) override { note("next"); }
    bool pageBySpace(int direction) override {
        // Without an article the key is declined and nothing is noted, so an empty log means that
        // no page was turned.
        if (!shown)
            return false;
        note(direction > 0 ? "page down" : "page up");
        return true;
    }
    bool selectAdjacentRow(int direction, bool) override {
        note(direction > 0 ? "next row" : "previous row");
        return hasRows;
    }
    bool hasAdjacentRow(int) const override { return hasRows; }
    void selectNextAfterMarkAllAsRead() override { note("next after read all"); }
    void prepareMovesAfterMarkAllAsRead() override { note("prepare after read all"); }
    void selectNextAfterPull() override { note("next after pull"); }
    std::optional<std::string> loadedArticleLink() const override { return link; }
    std::optional<std::vector<AccountsSourceObject>> accountRows() const override { return rows; }

    bool answers = true;
    bool hasRows = true; // as a sidebar: rows on either side of the selected one
    std::function<void()> onAccountRestore;
    int titleAlignment = -1;
    std::shared_ptr<Item> shown;
    std::optional<std::string> link;
    std::optional<std::vector<AccountsSourceObject>> rows;

private:
    std::string m_id;
    double m_width;
    std::vector<std::string>& m_log;

    void note(const std::string& what) { m_log.push_back(m_id + ": " + what); }
};

// A root whose columns are recording ones (or the factory's placeholders), with springs that step only when the
// test sends frames, on settings that start empty.
class RootTest : public ::testing::Test {
protected:
    // Only the keys listed are removed, so a setting that a test causes to be written must be
    // added here or it carries over into the next test.
    static constexpr std::string_view kKeys[] = {
        "app.layout",     "app.state.controller",         "app.state.controller.users",
        "app.state.user", "app.state.controller.streams", "app.state.controller.items",
        "app.state.item", "crashed.on.restoring.state",   "app.state.stream.user",
        "app.filter",     "app.state.stream.stream",      "app.state.stream.type",
    };
    static platform::UserDefaults& settings() { return *TempStore::programSettings(); }
    static void clearSettings() {
        for (auto key : kKeys)
            settings().removeObject(key);
    }

    // Builds no root yet: a test can still store settings or replace the factory before show().
    // The manual source is in place by then, so springs started by the root wait for frames().
    void SetUp() override {
        clearSettings();
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        useRecordingColumns();
    }
    // Window and root go first, then the main queue is drained so that work they left behind runs
    // while the fixture still exists. The display link manager outlives the fixture, so it must
    // let go of source before that member is destroyed.
    void TearDown() override {
        closeWindow();
        root.reset();
        drainMainQueue();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        app::AppState::shared().discardForTesting();
        app::launchDeferredForReset = false;
        clearSettings();
        corekit::CoreFace::setCurrent(nullptr);
    }

    void useRecordingColumns() {
        factory = std::make_shared<app::ColumnFactory>();
        const std::pair<const char*, double> widths[] = {
            {"users", 150},
            {"streams", 250},
            {"folder", 250},
            {"items", 350},
            {"article", corekit::nav::CoreSizeableViewController::kFlexibleWidth},
            {"browser", corekit::nav::CoreSizeableViewController::kFlexibleWidth}};
        // A maker runs when the root asks for the column, long after this loop, so it holds its
        // own copies of id and width. Making a column again replaces the map's entry, and column()
        // then gives the newer one.
        for (const auto& [id, width] : widths)
            factory->setMaker(id, [this, id = std::string(id), width = width] {
                auto column = std::make_shared<RecordingColumn>(id, width, log);
                columns[id] = column;
                return column;
            });
    }
    // The root in a window of the width, shown: its first appearance restores.
    void show(double width, std::optional<app::AppLayout> layout = std::nullopt) {
        // The layout is stored before the root is created so that the root finds it. Without an
        // argument the setting stays as the test or an earlier show left it.
        if (layout)
            settings().set(static_cast<std::int64_t>(app::rawValue(*layout)), "app.layout");
        root = app::RootColumns::create(factory);
        root->view()->setFrame(ui::Rect(0, 0, width, 800));
        window = app::MainWindow::create(ui::Rect(0, 0, width, 800));
        window->setContentViewController(root);
        // The frame is set again now that the root sits in the window, and the layout pass runs at
        // once, so tests can check the result without sending frames.
        root->view()->setFrame(ui::Rect(0, 0, width, 800));
        root->layout();
    }
    void closeWindow() {
        // Does nothing when no window is open, so TearDown() may follow a relaunch() that has
        // already closed it.
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
    }
    // As the next launch finds things: the settings stay, the process's memory goes.
    void relaunch() {
        // The factory stays, so the next show() makes fresh columns. The log is emptied last,
        // which drops anything noted while the old root was going.
        closeWindow();
        root.reset();
        drainMainQueue();
        app::AppState::shared().discardForTesting();
        columns.clear();
        log.clear();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    std::string pinnedId() const { return root->pinned() ? root->pinned()->id() : ""; }
    // at() throws for an id whose column has not been made, such as folder before it is first
    // opened.
    RecordingColumn& column(const std::string& id) { return *columns.at(id); }
    static std::shared_ptr<User> account(std::string id) {
        auto user = std::make_shared<User>();
        user->setId(std::move(id));
        return user;
    }
    static std::shared_ptr<Item> article(std::string id) {
        auto item = std::make_shared<Item>();
        item->setId(std::move(id));
        return item;
    }

    ui::ManualDisplayLinkSource source{60};
    // The override is built from the clock, so the clock must be declared first; it is then also
    // destroyed after the override.
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<app::ColumnFactory> factory;
    std::map<std::string, std::shared_ptr<RecordingColumn>> columns;
    std::vector<std::string> log;
    std::shared_ptr<app::RootColumns> root;
    std::shared_ptr<app::MainWindow> window;
};

} // namespace tarvel::test
