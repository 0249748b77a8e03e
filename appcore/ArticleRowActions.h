#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Event.h"
#include "store/Settings.h"

namespace tarvel {
class Item;
}

namespace tarvel::ui {
class View;
}

namespace tarvel::app {

class SharingService;

// The article list's side of its rows' quick actions; the list controller implements it and calls the functions
// below from its table's swipe and row-menu requests. Thread: main.
class ArticleRowHost {
public:
    virtual ~ArticleRowHost() = default;
    // Mark-all is possible now: the source has loaded at least one section, the filter is not the starred one and
    // the source can mark all read.
    virtual bool canReadAll() const = 0;
    // Marks the articles above (or below) the article's row read, on the data source's own executor.
    virtual void markRead(const std::string& relativeToItemId, bool below) = 0;
};

// Where a row sits: the first row of the first section, and whether any row follows it.
struct ArticleRowPlace {
    bool isFirst = false;
    bool hasLater = false;
};

// One side's action as the table draws it (the list turns it into its cell's swipe action): an icon identifier, the
// selected look, an optional text, and the handler, which reports through its completion whether it was carried out.
struct ArticleSwipeAction {
    using Completion = std::function<void(bool)>;
    std::string imageId;
    bool selected = false;
    std::optional<std::string> text;
    std::function<void(Completion)> handler;
};

struct SwipeOption {
    std::int64_t value;
    std::string title;
};

namespace articleRows {

inline constexpr std::int64_t kToggleRead = 1, kToggleStarred = 2, kReadLater = 10, kInstapaper = 11, kPocket = 12,
                              kReadingList = 13, kOpenInBrowser = 19;

// The values the gestures preferences offer for either side, in order, with their titles.
std::vector<SwipeOption> swipeActionOptions();
// The action of the side's setting ("items.leading-swipe" or "items.trailing-swipe"; never written: none) for the
// row's article, as its state is shown.
std::optional<ArticleSwipeAction> swipeConfiguration(Settings::Key side, const Item& item,
                                                     const std::optional<std::string>& currentUserId);
std::optional<ArticleSwipeAction> swipeAction(std::int64_t value, const Item& item,
                                              const std::optional<std::string>& currentUserId);

// The read and star entries (and mark above or below while mark-all is possible) for the row menu, first in the
// picker's list.
std::vector<std::shared_ptr<SharingService>> rowMenuServices(const Item& item, ArticleRowPlace place,
                                                             const std::shared_ptr<ArticleRowHost>& host);
// Shows the sharing picker for the stored article's link with the row's entries first; false (no menu) when the
// article is gone or has no link that is an address.
bool showRowMenu(const std::string& itemId, const std::shared_ptr<ui::View>& rowView,
                 const std::optional<ui::Event>& event, ArticleRowPlace place,
                 const std::shared_ptr<ArticleRowHost>& host);

// The state commands: noted for the interface at once, written with the account's edit on the writer, then an
// edit-only sync. Nothing for an article without an account.
void markRead(const Item& item);
void markUnread(const Item& item);
void star(const Item& item);
void unstar(const Item& item);

// The swipe handlers, by article id (looked up again on main); each ends with its completion.
void swipeToggleRead(const std::string& itemId, bool markUnread, const ArticleSwipeAction::Completion& completion);
void swipeToggleStarred(const std::string& itemId, bool star, const ArticleSwipeAction::Completion& completion);
void swipeOpenInBrowser(const std::string& itemId, const ArticleSwipeAction::Completion& completion);
void swipeAddToReadingList(const std::string& itemId, const ArticleSwipeAction::Completion& completion);

} // namespace articleRows

} // namespace tarvel::app
