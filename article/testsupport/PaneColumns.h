#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "appcore/ArticleListColumn.h"
#include "appcore/BrowserColumn.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/RootAccess.h"
#include "article/ArticleViewController.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/http/URLRequest.h"
#include "platform/webkit/FakePage.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel::test {

// The desktop's applications, recorded instead of launched: every address handed over, and the https handler's name.
class RecordingApps final : public app::AppInfoProvider {
public:
    std::vector<std::string> launches;
    std::optional<std::string> browserName;
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return browserName; }
    // Both ways of launching record just the address, so a test can't tell from the list which one
    // was used. Returning true reports success, so callers see the address as handed over.
    bool launch(std::string_view, std::string_view url) override {
        launches.emplace_back(url);
        return true;
    }
    bool launchDefault(std::string_view url) override {
        launches.emplace_back(url);
        return true;
    }
};

// The in-app browser column on fake pages; it records the addresses it loads.
class StubBrowser final : public web::CoreBrowserViewController, public app::BrowserColumn {
public:
    StubBrowser() {
        // Set in the constructor, before a page can be asked for, so that every page this browser
        // makes is a fake one.
        setPageMaker([](bool) { return std::make_shared<platform::FakePage>(); });
    }
    std::vector<std::string> loads;
    std::optional<std::string> loadedArticleLink() const override { return std::nullopt; }
    void load(const platform::URLRequest& request) override {
        loads.push_back(request.url.absoluteString());
        // The base class still loads the request, so the browser's own state moves on as it would
        // for a real load.
        CoreBrowserViewController::load(request);
    }
};

// A plain column that only takes its place.
class StubColumn : public corekit::nav::CoreSizeableViewController {
public:
    explicit StubColumn(std::string id) : m_id(std::move(id)) {}
    std::string id() const override { return m_id; }
    double width() const override { return 280; }
    // Resizing is ignored, so the width stays 280, inside the limits of 200 and 400, and layouts
    // come out the same in each run.
    void setWidth(double) override {}
    double minWidth() const override { return 200; }
    double maxWidth() const override { return 400; }

private:
    std::string m_id;
};

// The article list column, logging what the pane asks of it.
class StubList final : public StubColumn, public app::ArticleListColumn {
public:
    // The log is borrowed, not owned: whoever creates the list must keep the vector alive for as
    // long as the list.
    explicit StubList(std::vector<std::string>& log) : StubColumn("items"), m_log(log) {}
    void refreshRowHeights() override {}
    bool restore(const Stream::Object&, const std::shared_ptr<Item>&) override { return false; }
    void deselectAll() override { m_log.push_back("deselect"); }
    void selectPrevious(bool) override { m_log.push_back("previous"); }
    void selectNext(bool) override { m_log.push_back("next"); }
    void setTitleAlignment(int) override {}

private:
    std::vector<std::string>& m_log;
};

// The main window's root over stand-in columns ("streams", "items", the pane, "browser"), each its own pin, pins
// made at once; it logs the pins, the moves back and the closing of the article, and registers itself as the
// current root while it lives.
class PaneColumns final : public corekit::nav::CoreNavigationViewController, public app::RootAccess {
public:
    // Use this rather than the constructor: it puts the pane between the list and the browser and
    // registers the root. The registration is a raw pointer, so the returned pointer must be kept
    // for as long as the root is needed.
    static std::shared_ptr<PaneColumns> create(std::shared_ptr<ArticleViewController> pane) {
        auto root = std::make_shared<PaneColumns>();
        root->pane = std::move(pane);
        root->setViewControllers({root->streams, root->list, root->pane, root->browser});
        app::RootAccess::setCurrent(root.get());
        return root;
    }
    ~PaneColumns() override {
        // Clears the registration just when it is still this root's, so destroying an old root
        // does not unregister one that was created after it.
        if (app::RootAccess::current() == this)
            app::RootAccess::setCurrent(nullptr);
    }

    void pin(const std::shared_ptr<ui::ViewController>& controller, std::shared_ptr<ui::Responder> focus, bool,
             std::function<void(bool)> completion = nullptr) override {
        auto column = std::dynamic_pointer_cast<corekit::nav::CoreSizeableViewController>(controller);
        // Moving back pins a column through this same method. While m_goingBack is set that pin
        // stays out of the log, so a move back from the pane to the list reads "back" and not
        // "back", "pin items".
        if (column && !m_goingBack)
            log.push_back("pin " + column->id());
        CoreNavigationViewController::pin(controller, std::move(focus), false, std::move(completion));
    }
    bool navigateBack(bool, std::function<void(bool)> completion) override {
        log.push_back("back");
        m_goingBack = true; // its pin is part of the move back
        const bool moved = CoreNavigationViewController::navigateBack(false, std::move(completion));
        m_goingBack = false;
        return moved;
    }
    // The log since the last look, emptied.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    app::AccountsColumn* usersCtrl() override { return nullptr; }
    app::SidebarColumn* streamsCtrl() override { return nullptr; }
    app::ArticleListColumn* itemsCtrl() override { return list.get(); }
    app::ArticlePaneColumn* articleController() override { return pane.get(); }
    app::BrowserColumn* browserController() override { return browser.get(); }
    app::LayoutClass layoutClass() const override { return app::LayoutClass::Small; }
    bool hasFolderColumn() const override { return false; }
    // Answered from the navigation's actual pin, as isListPinned is, so both change when a test
    // pins another column or moves back.
    bool isLastColumnPinned() const override { return pinned() == browser; }
    std::string listPinTarget() const override { return "items"; }
    bool isListPinned() const override { return pinned() == list; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override { return nullptr; }
    void closeFolderColumn(std::optional<std::string>) override {}
    bool closeArticle() override {
        // Records the request and reports success without moving any column; a test has to look in
        // the log for the effect.
        log.push_back("close article");
        return true;
    }
    bool closeBrowser() override { return false; }

    // Must stay declared before list, whose initializer takes a reference to it. It is therefore
    // also destroyed after the root's own hold on the list.
    std::vector<std::string> log;
    std::shared_ptr<StubColumn> streams = std::make_shared<StubColumn>("streams");
    std::shared_ptr<StubList> list = std::make_shared<StubList>(log);
    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<StubBrowser> browser = std::make_shared<StubBrowser>();

private:
    bool m_goingBack = false;
};

} // namespace tarvel::test
