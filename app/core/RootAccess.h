#pragma once

namespace tarvel::app {

class ArticleListColumn;
class ArticlePaneColumn;

// The columns' view of the main window's root controller: what the lists and panes ask of it without including the
// shell. The root controller registers itself when it is made and leaves when it goes. Thread: main.
class RootAccess {
public:
    virtual ~RootAccess() = default;

    // None before the main window's root is made, and after it went.
    static RootAccess* current();
    static void setCurrent(RootAccess* root); // the root itself, or a test's stand-in

    virtual ArticleListColumn* itemsCtrl() = 0;         // none until the column is made
    virtual ArticlePaneColumn* articleController() = 0; // none until the column is made
};

} // namespace tarvel::app
