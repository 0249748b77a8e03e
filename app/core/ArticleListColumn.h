#pragma once

namespace tarvel::app {

// The article list column as the root controller and the lists' data see it, so that lists/ reaches the column
// without including the shell above it. Thread: main.
class ArticleListColumn {
public:
    virtual ~ArticleListColumn() = default;

    // After a row's article text changed: the heights again, the first visible row kept in place, and only the
    // visible rows drawn again.
    virtual void refreshRowHeights() = 0;
};

} // namespace tarvel::app
