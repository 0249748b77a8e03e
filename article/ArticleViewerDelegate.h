#pragma once

#include <optional>
#include <string>

#include "platform/support/Error.h"
#include "platform/webkit/WebPage.h"

namespace tarvel {

class ArticleViewer;

// What the article view asks and tells the reading pane, which owns it. The pure members every delegate answers;
// the others are optional, and their empty defaults stand for a delegate that does not take the message.
// Thread: main.
class ArticleViewerDelegate {
public:
    virtual ~ArticleViewerDelegate() = default;

    virtual bool articleViewerHasNext(ArticleViewer& viewer) = 0;
    virtual bool articleViewerHasPrevious(ArticleViewer& viewer) = 0;
    virtual void articleViewerDidEnterReader(ArticleViewer& viewer) = 0;
    virtual void articleViewerDidExitReader(ArticleViewer& viewer) = 0;
    virtual void articleViewerWillFetchReader(ArticleViewer& viewer) = 0;
    virtual void articleViewerDidCancelReader(ArticleViewer& viewer) = 0;
    virtual void articleViewerDidFailReader(ArticleViewer& viewer, const std::optional<Error>& error) = 0;
    virtual void articleViewerDidToggleReadingAid(ArticleViewer& viewer) = 0;
    virtual void articleViewerDidScroll(ArticleViewer& viewer) = 0;
    // Direction -1 for a page up, +1 for a page down: whether paging may go ahead.
    virtual bool articleViewerShouldSpacebarScroll(ArticleViewer& viewer, int direction) = 0;
    // The link bubble's text for an address under the pointer; none keeps the web view's own.
    virtual std::optional<std::string> articleViewerHoverTextForUrl(ArticleViewer& viewer, const std::string& url) = 0;

    // A link the reader followed, a new window the page asked for, or a page address the viewer refused to show.
    virtual void articleViewerNavigationAction(ArticleViewer& /*viewer*/,
                                               const platform::NavigationAction& /*action*/) {}
    virtual void articleViewerNext(ArticleViewer& /*viewer*/) {}
    virtual void articleViewerPrevious(ArticleViewer& /*viewer*/) {}
    // The visible area moved by at least a point: the change, the distances from the top and to the end.
    virtual void articleViewerDidScrollBy(ArticleViewer& /*viewer*/, double /*dy*/, double /*top*/, double /*bottom*/,
                                          bool /*decelerating*/) {}
    virtual void articleViewerWillScrollToTop(ArticleViewer& /*viewer*/) {} // before a scroll to the top begins
    virtual void articleViewerPointerEnteredBars(ArticleViewer& /*viewer*/) {}
    virtual void articleViewerPointerExitedBars(ArticleViewer& /*viewer*/) {}
};

} // namespace tarvel
