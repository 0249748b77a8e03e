/*
 * Gives tests a window root whose answers they set by hand. Layout class, browser, next-article
 * flag and last-column flag are plain public members that the overrides return, so a test assigns
 * them and then calls the code that asks the root. They are independent of the navigation: pinning
 * a column does not change lastColumnPinned.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "appcore/ArticleListColumn.h"
#include "appcore/BrowserColumn.h"
#include "appcore/RootAccess.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel::test {

// An article list that only says whether it has a next article.
class FakeArticleList final : public app::ArticleListColumn {
public:
    bool hasNext = false;
    void refreshRowHeights() override {}
    bool restore(const Stream::Object&, const std::shared_ptr<Item>&) override { return false; }
    void deselectAll() override {}
    void selectPrevious(bool) override {}
    // The one answer a test can vary; the list's commands do nothing, so selecting never changes
    // it.
    bool canSelectNext() const override { return hasNext; }
    void setTitleAlignment(int) override {}
};

// A real browser controller that reports no loaded article, so a caller comparing links finds no
// match.
class FakeBrowserColumn final : public web::CoreBrowserViewController, public app::BrowserColumn {
public:
    std::optional<std::string> loadedArticleLink() const override { return std::nullopt; }
};

// The main window's root as the reading pane sees it: a navigation holding the columns, with the layout class, the
// list and the browser the test sets. The test makes it current.
class PaneRoot final : public corekit::nav::CoreNavigationViewController, public app::RootAccess {
public:
    FakeArticleList list;
    // Null until the test assigns one, and browserController then returns null as well, which is
    // the case of a window without a browser column.
    std::shared_ptr<FakeBrowserColumn> browser;
    app::LayoutClass layoutValue = app::LayoutClass::Large;
    bool lastColumnPinned = false;

    app::AccountsColumn* usersCtrl() override { return nullptr; }
    app::SidebarColumn* streamsCtrl() override { return nullptr; }
    // The list is a member, so this pointer is never null and stays valid just as long as the
    // root.
    app::ArticleListColumn* itemsCtrl() override { return &list; }
    app::ArticlePaneColumn* articleController() override { return nullptr; }
    app::BrowserColumn* browserController() override { return browser.get(); }
    app::LayoutClass layoutClass() const override { return layoutValue; }
    bool hasFolderColumn() const override { return false; }
    bool isLastColumnPinned() const override { return lastColumnPinned; }
    std::string listPinTarget() const override { return "items"; }
    // Fixed, whatever the navigation has pinned; a test that needs the list to count as pinned
    // can't use this root.
    bool isListPinned() const override { return false; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override { return nullptr; }
    void closeFolderColumn(std::optional<std::string>) override {}
    bool closeArticle() override { return false; }
    bool closeBrowser() override { return false; }
};

} // namespace tarvel::test
