#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/Store_IO.h"
#include "store/Stream_Object.h"

namespace tarvel {
class Item;
} // namespace tarvel

namespace tarvel::app {

// The article list column as the root controller and the lists' data see it, so that lists/ reaches the column
// without including the shell above it. Thread: main; the article is main's database's.
class ArticleListColumn {
public:
    virtual ~ArticleListColumn() = default;

    // After a row's article text changed: the heights again, the first visible row kept in place, and only the
    // visible rows drawn again.
    virtual void refreshRowHeights() = 0;
    // Installs the row's articles and selects the article again; false when that fails.
    virtual bool restore(const Stream::Object& stream, const std::shared_ptr<Item>& item) = 0;
    // Through the table's selection, so the current article is cleared.
    virtual void deselectAll() = 0;
    virtual void selectPrevious(bool wrap) = 0;
    // The next article, else the next subscription; whether either exists.
    virtual void selectNext(bool /*wrap*/) {}
    virtual bool canSelectNext() const { return false; }
    virtual bool canSelectPrevious() const { return false; }
    // 1 centres the title (the single-column layout), 0 leads.
    virtual void setTitleAlignment(int alignment) = 0;
    // The sidebar's syncing text while the current account syncs, shown as the list's caption; none gives the list
    // its own caption back.
    virtual void setSyncingCaption(std::optional<std::string> /*caption*/) {}
    // The executor of the list's data source, on which its article writes run; none without a source.
    virtual std::shared_ptr<Store::IO> sourceIO() const { return nullptr; }

    // Selects the article's row with direction 0 when the current list holds it, so the list's own selection
    // handling makes it current; false (and nothing) when it is not listed.
    virtual bool selectListed(const Item& /*item*/) { return false; }
    // Selects ListGlobals' selected article again once the new list is in.
    virtual void reselectSelectedItem() {}
    // The list again after the user changed "app.item-order" or "app.item-group-by-feed".
    virtual void itemOrderDidChange() {}
    virtual void itemGroupingDidChange() {}
};

} // namespace tarvel::app
