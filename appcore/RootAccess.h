#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "appcore/LayoutClass.h"

namespace tarvel::app {

class AccountsColumn;
class ArticleListColumn;
class ArticlePaneColumn;
class BrowserColumn;
class SidebarColumn;

// The columns' view of the main window's root controller: what the lists and panes ask of it without including the
// shell. Columns are named by their ids. The root controller registers itself when it is made and leaves when it
// goes. Thread: main.
class RootAccess {
public:
    static constexpr std::string_view kUsers = "users";
    static constexpr std::string_view kStreams = "streams";
    static constexpr std::string_view kFolder = "folder";
    static constexpr std::string_view kItems = "items";
    static constexpr std::string_view kArticle = "article";
    static constexpr std::string_view kBrowser = "browser";

    virtual ~RootAccess() = default;

    // None before the main window's root is made, and after it went.
    static RootAccess* current();
    static void setCurrent(RootAccess* root); // the root itself, or a test's stand-in

    // Each none until its column is made, or while the column there is not one of these.
    virtual AccountsColumn* usersCtrl() = 0;
    virtual SidebarColumn* streamsCtrl() = 0;
    virtual ArticleListColumn* itemsCtrl() = 0;
    virtual ArticlePaneColumn* articleController() = 0;
    virtual BrowserColumn* browserController() = 0;

    virtual LayoutClass layoutClass() const = 0;
    virtual bool hasFolderColumn() const = 0;
    // The browser leads the shown group (the article list in the larger class), or nothing is pinned at all.
    virtual bool isLastColumnPinned() const = 0;
    // The column pinned to show the lists: the subscription list where it shares a group with the article list
    // (medium, larger), else the article list.
    virtual std::string listPinTarget() const = 0;
    virtual bool isListPinned() const = 0;
    // The column a pin of the column at that level lands on; none for a column not on the stack.
    virtual std::optional<std::string> pinTargetId(std::string_view id, int level) const = 0;
    // The column a running pan heads to, else the pinned one; the accounts column without a current account.
    virtual std::optional<std::string> effectivePinnedColumnId() const = 0;

    // Opens (or keeps) the folder column after the subscription list and pins the column named, else the folder
    // column; the folder column, none when it is not a sidebar.
    virtual SidebarColumn* openFolderColumn(std::optional<std::string> showing) = 0;
    // Removes the folder column showing the column named (else the one before it), or pins that column (else the
    // subscription list) when there is no folder column.
    virtual void closeFolderColumn(std::optional<std::string> showing) = 0;
    // The reading pane was dismissed; whether a column was pinned for it.
    virtual bool closeArticle() = 0;
    // The browser was closed; false when it was not shown.
    virtual bool closeBrowser() = 0;
};

} // namespace tarvel::app
