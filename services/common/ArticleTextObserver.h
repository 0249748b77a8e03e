#pragma once

#include <functional>

namespace tarvel {
class Item;
} // namespace tarvel

namespace tarvel::services {

// A service that stores an article's text after the article itself (a read-later service's text step) tells the
// article list through this, so the row drops its "not yet downloaded" summary. Set once at start-up, before any
// sync; called on the writer with the changed item.
using ArticleTextObserver = std::function<void(const Item& item)>;

void setArticleTextObserver(ArticleTextObserver observer);
void articleTextStored(const Item& item);

} // namespace tarvel::services
