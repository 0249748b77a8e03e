#pragma once

#include <optional>
#include <string>

#include "article/ArticleViewer.h"

namespace tarvel::test {

// An article viewer delegate that answers every question neutrally and ignores every report; a test derives from it
// and overrides only what it records.
class QuietViewerDelegate : public ArticleViewerDelegate {
public:
    bool articleViewerHasNext(ArticleViewer&) override { return false; }
    bool articleViewerHasPrevious(ArticleViewer&) override { return false; }
    void articleViewerDidEnterReader(ArticleViewer&) override {}
    void articleViewerDidExitReader(ArticleViewer&) override {}
    void articleViewerWillFetchReader(ArticleViewer&) override {}
    void articleViewerDidCancelReader(ArticleViewer&) override {}
    void articleViewerDidFailReader(ArticleViewer&, const std::optional<Error>&) override {}
    void articleViewerDidToggleReadingAid(ArticleViewer&) override {}
    void articleViewerDidScroll(ArticleViewer&) override {}
    bool articleViewerShouldSpacebarScroll(ArticleViewer&, int) override { return true; }
    std::optional<std::string> articleViewerHoverTextForUrl(ArticleViewer&, const std::string&) override {
        return std::nullopt;
    }
    void articleViewerNavigationAction(ArticleViewer&, const platform::NavigationAction&) override {}
};

} // namespace tarvel::test
