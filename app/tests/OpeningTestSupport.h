/*
 * Records what routing code asks of the columns, so a test can compare the requests and their
 * order as plain strings. A test sets the answers first, through the selects flags, the listed ids
 * and hasPane, then runs the code, which reaches the columns through the current RootAccess. The
 * columns append to one log through their pointer back to the root. Members that return a fixed
 * value or do nothing leave no line there.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appcore/AccountsColumn.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/RootAccess.h"
#include "appcore/SidebarColumn.h"
#include "store/Item.h"
#include "store/User.h"

namespace tarvel::test {

// A root of stand-in columns for the routing and the opening by id: each column logs what it is asked into the
// shared log and answers as set. Registers itself as the current root while it lives.
class FakeRoot final : public app::RootAccess {
public:
    // The root pointer has no initial value; the FakeRoot constructor sets it, so this type is of
    // use only as a member of that root. A selection is logged before it is answered, so a refused
    // one shows in the log as well, while restore() agrees without a line.
    struct Accounts final : app::AccountsColumn {
        FakeRoot* root;
        bool selects = true;
        bool restore(const User&) override { return true; }
        bool select(const User& user) override {
            root->log.push_back("select account " + user.id());
            return selects;
        }
    };
    struct Sidebar final : app::SidebarColumn {
        FakeRoot* root;
        bool selects = true;
        bool restore(const User&, const Stream::Object*) override { return true; }
        double defaultWidth() const override { return 250; }
        void setDefaultWidth(double) override {}
        void layoutClassDidChange(app::LayoutClass) override {}
        bool selectRow(const Stream::Object& row) override {
            root->log.push_back("select row of " + row.id.user);
            return selects;
        }
        void addSubscription(const std::string& url) override { root->log.push_back("subscribe " + url); }
    };
    struct List final : app::ArticleListColumn {
        FakeRoot* root;
        std::vector<std::string> listed;
        void refreshRowHeights() override {}
        bool restore(const Stream::Object&, const std::shared_ptr<Item>&) override { return true; }
        void deselectAll() override {}
        void selectPrevious(bool) override {}
        void setTitleAlignment(int) override {}
        // Unlike the other columns, this one logs only a hit. With listed = {"i1"}, asking for i1
        // logs "select listed i1" and returns true, while i2 returns false and leaves no trace.
        bool selectListed(const Item& item) override {
            for (const auto& id : listed)
                if (id == item.id()) {
                    root->log.push_back("select listed " + id);
                    return true;
                }
            return false;
        }
        void reselectSelectedItem() override { root->log.push_back("reselect"); }
    };
    struct Pane final : app::ArticlePaneColumn {
        FakeRoot* root;
        bool answersPing = true;
        double alpha = 1;
        // Holds the answer to a ping while answersPing is false, for the test to call later or not
        // at all. There is room for one: a second held ping replaces the first.
        std::function<void()> heldPing;
        std::shared_ptr<Item> shown;
        std::shared_ptr<Item> item() const override { return shown; }
        // The item must not be null, since its id goes into the log. From here on item() returns
        // it, so code that asks the pane afterwards sees the change.
        void itemDidChangeTo(const std::shared_ptr<Item>& item, int direction, bool) override {
            shown = item;
            root->log.push_back("show " + item->id() + " direction " + std::to_string(direction));
        }
        bool restore(const std::shared_ptr<Item>&) override { return true; }
        void reveal() override { root->log.push_back("reveal"); }
        void selectNext(bool) override {}
        void setViewerAlpha(double value, bool) override { alpha = value; }
        // With answersPing set, the callback runs before this returns, so the caller must be ready
        // for an answer inside its own call.
        void pingViewer(std::function<void()> answered) override {
            if (answersPing)
                answered();
            else
                heldPing = std::move(answered);
        }
    };

    // The back pointers are set before the root is made current, so no column can be reached
    // through RootAccess while its pointer is still unset.
    FakeRoot() {
        accounts.root = sidebar.root = list.root = pane.root = this;
        RootAccess::setCurrent(this);
    }
    ~FakeRoot() override {
        // Another root may have registered since; only a root that is still the current one clears
        // the entry.
        if (RootAccess::current() == this)
            RootAccess::setCurrent(nullptr);
    }

    app::AccountsColumn* usersCtrl() override { return &accounts; }
    app::SidebarColumn* streamsCtrl() override { return &sidebar; }
    app::ArticleListColumn* itemsCtrl() override { return &list; }
    // With hasPane off, the code under test sees a root that has no article pane. The columns
    // handed out are members, so these pointers are good only while the root lives.
    app::ArticlePaneColumn* articleController() override { return hasPane ? &pane : nullptr; }
    app::BrowserColumn* browserController() override { return nullptr; }
    app::LayoutClass layoutClass() const override { return app::LayoutClass::Larger; }
    bool hasFolderColumn() const override { return false; }
    bool isLastColumnPinned() const override { return false; }
    std::string listPinTarget() const override { return "streams"; }
    bool isListPinned() const override { return false; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override { return nullptr; }
    void closeFolderColumn(std::optional<std::string>) override {}
    bool closeArticle() override { return false; }
    bool closeBrowser() override { return false; }

    // One log for all columns keeps the order between them, as in a row selected before an article
    // is shown.
    std::vector<std::string> log;
    Accounts accounts;
    Sidebar sidebar;
    List list;
    Pane pane;
    bool hasPane = true;
};

} // namespace tarvel::test
