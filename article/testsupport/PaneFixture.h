/*
 * Sets up a complete reading pane for a test: a fake viewer inside the real pane controller, under
 * a recording root in a window, on a store with one account. SetUp replaces the process-wide
 * services (connector, sharing, link confirmation, theme) and TearDown puts them back after the
 * views are gone and pending work has run. Tests normally store an article, show it, act on the
 * pane and then reread the item or inspect the recorders. Edits arrive from the writer, so their
 * recorder is locked, while the other recorders are plain vectors.
 */
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "appcore/ShareEnvironment.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/testsupport/PaneColumns.h"
#include "corekit/base/CoreFace.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/AccountConnector.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Store_IO.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::test {

// The article viewer on a fake page, counting its reader toggles.
class FakeViewer final : public ArticleViewer {
public:
    static std::shared_ptr<FakeViewer> create(ui::Rect frame, std::shared_ptr<platform::WebPage> page) {
        // The inherited constructor is private here, which rules out make_shared. The page is
        // handed over in a second step, once a shared pointer owns the viewer.
        auto viewer = std::shared_ptr<FakeViewer>(new FakeViewer(frame));
        viewer->setUp(std::move(page));
        return viewer;
    }
    int readerToggles = 0;
    // The base class is not called, so the reader mode itself does not change; a test sees just
    // the count.
    void toggleReader() override { ++readerToggles; }

private:
    using ArticleViewer::ArticleViewer;
};

// The edits the accounts' connectors were handed ("unread <id> <value>", "starred <id> <value>", "sync"), from
// the writer.
class RecordingEdits final : public AccountConnector {
public:
    // Returns a copy made under the lock, so a test can compare it while the writer goes on adding
    // lines.
    std::vector<std::string> taken() {
        std::lock_guard guard(m_lock);
        return m_log;
    }
    void recordUnreadEdit(Item& item, std::int64_t unread, platform::Database&) override {
        note("unread " + item.id() + " " + std::to_string(unread));
    }
    void recordStarredEdit(Item& item, std::int64_t starred, platform::Database&) override {
        note("starred " + item.id() + " " + std::to_string(starred));
    }
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>&, const std::optional<std::string>&,
                         platform::Database&) override {}
    void startEditSync() override { note("sync"); }
    void updateUnreadCounts(platform::Database&) override {}

private:
    void note(std::string line) {
        std::lock_guard guard(m_lock);
        m_log.push_back(std::move(line));
    }
    std::mutex m_lock;
    std::vector<std::string> m_log; // m_lock
};

class RecordingShares final : public app::ShareEnvironment {
public:
    std::vector<std::string> readLater;
    void saveToReadLater(const std::optional<std::string>& itemId, const std::string& url) override {
        readLater.push_back(itemId.value_or("-") + " " + url);
    }
};

// The reading pane over a fake viewer, in a window under stand-in columns, on a store with one account whose
// connector records its edits; the desktop's applications and outside-link questions are recorded.
class PaneFixture : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        // This state belongs to the process, not to the fixture, so it is cleared before the test
        // as well as after it. The two link settings below are treated the same way.
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        for (auto key : {"browser.open-links-in-default-browser", "browser.open-links-in-background"})
            settings().removeObject(key);
        // The lambda holds its own reference to the recorder and returns the same one for any
        // user.
        AccountConnector::install([edits = edits](const User&) { return edits; });
        app::ShareEnvironment::install(shares);
        // The question is recorded and its completion dropped, so it is never answered and
        // whatever waits for the answer does not go on.
        app::setExternalLinkConfirmation(
            [this](const std::string& url, std::function<void(bool)>) { asked.push_back(url); });
        pane = ArticleViewController::create([this](ui::Rect frame) {
            // Runs when the pane asks for its viewer, which is why the fixture's viewer stays null
            // until loadViewer below.
            viewer = FakeViewer::create(frame, page);
            return viewer;
        });
        root = PaneColumns::create(pane);
        window->setContentViewController(root);
        root->layout();
        ASSERT_TRUE(pane->isViewLoaded()) << "the pane's view is loaded by the layout";
        pane->loadViewer(); // otherwise made at the first article
        ASSERT_TRUE(viewer);
    }
    void TearDown() override {
        // The window lets go of the root first, then the fixture drops its own references. Work
        // still posted runs after that, and the writer is waited for before the recorders are
        // uninstalled, so late edits still reach them.
        window->setContentViewController(nullptr);
        root.reset();
        pane.reset();
        viewer.reset();
        drainMainQueue();
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        AccountConnector::install({});
        app::ShareEnvironment::install(nullptr);
        app::setExternalLinkConfirmation({});
        for (auto key : {"browser.open-links-in-default-browser", "browser.open-links-in-background"})
            settings().removeObject(key);
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        ModelTest::TearDown();
    }

    std::shared_ptr<Item> store(const std::shared_ptr<Item>& item) const {
        write([&] { EXPECT_TRUE(database()->add(item).has_value()); });
        // Gives back the object the store finds under the id, not the one passed in.
        return database()->object<Item>(item->id());
    }
    std::shared_ptr<Item> storeArticle(std::string_view extId, std::int64_t unread = 1, std::int64_t starred = 0) {
        auto item = makeItem(extId, 1700000000, unread, starred);
        item->setTitle("A story");
        item->setLink(std::string("https://example.com/") + std::string(extId));
        item->setHtmlContent("<p>Story</p>");
        return store(item);
    }
    // The article current in the application state and shown in the pane.
    void show(const std::shared_ptr<Item>& item) {
        // The application state gets the article before the pane is told, so code that consults it
        // during the change already finds the new one.
        app::AppState::shared().setItem(item.get(), 0);
        pane->itemDidChangeTo(item, 1, true);
        test::drainMainQueue(); // the viewer takes the record once its page change has begun
    }
    // What the writer stored once every posted block has run.
    std::shared_ptr<Item> reread(const std::string& id) const {
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        return database()->object<Item>(id);
    }

    std::shared_ptr<platform::FakePage> page = std::make_shared<platform::FakePage>();
    std::shared_ptr<FakeViewer> viewer;
    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<PaneColumns> root;
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 1600, 800));
    std::shared_ptr<RecordingEdits> edits = std::make_shared<RecordingEdits>();
    std::shared_ptr<RecordingShares> shares = std::make_shared<RecordingShares>();
    RecordingApps apps;
    // Installs the recorder for the fixture's lifetime. It refers to apps and so has to be
    // declared after it, which also makes it end first.
    app::AppInfoProvider::Override appsInstalled{apps};
    std::vector<std::string> asked;
};

} // namespace tarvel::test
