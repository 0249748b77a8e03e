/*
 * Builds the swipe actions and context menu entries of an article row and carries out what they
 * start. The closures keep the article's id and not the article, and load it again when they run,
 * since it may have gone by then. Read and starred changes all pass through setUnread or
 * setStarred, which note the new state and then hand the write to the store's writer. Links go to
 * a sharing service or the browser instead. Which swipes exist depends both on the configured
 * value and on the accounts present when the action is built.
 */
#include "appcore/ArticleRowActions.h"

#include "appcore/DefaultBrowser.h"
#include "appcore/ShareEnvironment.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "appcore/SystemSharingRegistry.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "store/AccountConnector.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Defaults.h"

namespace tarvel::app::articleRows {
namespace {

using platform::localizedString;

// The result may be null when the article is no longer stored, so callers test it before use.
std::shared_ptr<Item> storedItem(const std::string& itemId) {
    return Store::realm()->object<Item>(itemId);
}

bool linksInBackground() {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::openLinksInBackground));
}

// The write of an interface change and the account's edit, then the edit-only run that sends it.
void writeState(const std::string& itemId, std::int64_t value, bool starred) {
    // The block holds copies of its inputs and works only on the database it is given, not on the
    // one storedItem reads from.
    Store::IO::writer()->perform(true, [itemId, value, starred](platform::Database& database) {
        if (starred)
            Item::setStarredFromInterface(database, itemId, value);
        else
            Item::setUnreadFromInterface(database, itemId, value, true);
        // The edit run starts after the change has been made in this same block. An article
        // without an account, or an account without a connector, keeps the local change and starts
        // no run.
        auto item = database.object<Item>(itemId);
        auto user = item ? item->user() : nullptr;
        if (auto connector = user ? AccountConnector::forUser(*user) : nullptr)
            connector->startEditSync();
    });
}

// An article without an account is left as it is: nothing is noted and nothing is written.
void setUnread(const Item& item, std::int64_t value) {
    if (!item.user())
        return;
    Item::State::noteUnread(item, value, true);
    writeState(item.id(), value, false);
}

void setStarred(const Item& item, std::int64_t value) {
    if (!item.user())
        return;
    Item::State::noteStarred(item, value, true);
    writeState(item.id(), value, true);
}

bool isOwnAccount(const std::optional<std::string>& currentUserId, std::string_view serviceId) {
    // The slash makes the whole service name match: "Pocket/1" belongs to "Pocket", while
    // "Pocketful/1" does not.
    return currentUserId && currentUserId->starts_with(std::string(serviceId) + "/");
}

// Read-later swipes act on the list's account: only while an account is shown and it is not the service's own.
bool offersReadLaterSwipe(const std::optional<std::string>& currentUserId, std::string_view serviceId, bool exists) {
    // With "Pocket/1" as the current account the Pocket swipe is not offered, but the Instapaper
    // one is if such an account exists.
    return currentUserId && exists && !isOwnAccount(currentUserId, serviceId);
}

void sendLink(const std::string& itemId, bool pocket, const ArticleSwipeAction::Completion& completion) {
    auto item = storedItem(itemId);
    if (auto link = item ? item->link() : std::nullopt) {
        if (pocket)
            ShareEnvironment::current().shareToPocket(std::nullopt, *link);
        else
            ShareEnvironment::current().shareToInstapaper(std::nullopt, *link);
    }
    // The swipe is reported as done even when the article or its link is gone and nothing was
    // sent.
    completion(true);
}

} // namespace

// The number in each option is the one swipeAction switches on, so the two must stay in step.
// Service entries are listed only while the service is there, but a number chosen earlier can
// outlast it, which is why swipeAction tests the read-later accounts again.
std::vector<SwipeOption> swipeActionOptions() {
    auto& environment = ShareEnvironment::current();
    std::vector<SwipeOption> options{{0, localizedString("None")},
                                     {kToggleRead, localizedString("Toggle read")},
                                     {kToggleStarred, localizedString("Toggle starred")}};
    if (environment.hasReadLaterAccount())
        options.push_back({kReadLater, localizedString("Add to Read Later")});
    if (environment.hasInstapaperAccount())
        options.push_back({kInstapaper, localizedString("Add to Instapaper")});
    if (environment.hasPocketAccount())
        options.push_back({kPocket, localizedString("Add to Pocket")});
    if (SystemSharingRegistry::shared().offers(kSystemReadingListServiceId))
        options.push_back({kReadingList, localizedString("Add to Reading List")});
    // The browser's name is data: it fills the translated template, never the other way round.
    const auto name = defaultBrowserName();
    options.push_back(
        {kOpenInBrowser, platform::fillingPlaceholder(localizedString("Open in %@"),
                                                      name ? *name : localizedString("Default Browser"))});
    return options;
}

std::optional<ArticleSwipeAction> swipeConfiguration(Settings::Key side, const Item& item,
                                                     const std::optional<std::string>& currentUserId) {
    // A side that was never configured counts as 0, the "None" option, and so gives no action.
    const std::int64_t value =
        Settings::hasValue(side) ? platform::UserDefaults::standard()->integer(Settings::rawValue(side)) : 0;
    return swipeAction(value, item, currentUserId);
}

std::optional<ArticleSwipeAction> swipeAction(std::int64_t value, const Item& item,
                                              const std::optional<std::string>& currentUserId) {
    auto& environment = ShareEnvironment::current();
    const std::string itemId = item.id();
    switch (value) {
    case kToggleRead: {
        // The state is read once, when the action is built, and the closure holds the target. For
        // an unread article the label is "Read" and the swipe calls swipeToggleRead with false, so
        // it marks the article read even if its state has changed meanwhile.
        const bool unread = Item::State::isUnread(item) == 1;
        return ArticleSwipeAction{"toggle-unread.swipe", !unread,
                                  unread ? localizedString("Read") : localizedString("Unread"),
                                  [itemId, unread](auto completion) { swipeToggleRead(itemId, !unread, completion); }};
    }
    case kToggleStarred: {
        const bool starred = Item::State::isStarred(item) == 1;
        return ArticleSwipeAction{
            "toggle-starred.swipe", !starred, starred ? localizedString("Unstar") : localizedString("Star"),
            [itemId, starred](auto completion) { swipeToggleStarred(itemId, !starred, completion); }};
    }
    case kReadLater:
        // Without this test a stored choice would still offer the swipe after its account was
        // removed, or on the service's own list.
        if (!offersReadLaterSwipe(currentUserId, "ReadLater", environment.hasReadLaterAccount()))
            return std::nullopt;
        return ArticleSwipeAction{
            "com.tarvelapp.internal.ReadLater", false, localizedString("Add to Read Later"), [itemId](auto completion) {
                auto stored = storedItem(itemId);
                // The id is passed on even when the article or its link is missing; the address is
                // then an empty string.
                ShareEnvironment::current().saveToReadLater(itemId, stored ? stored->link().value_or("") : "");
                completion(true);
            }};
    case kInstapaper:
        if (!offersReadLaterSwipe(currentUserId, "Instapaper", environment.hasInstapaperAccount()))
            return std::nullopt;
        return ArticleSwipeAction{"com.tarvelapp.internal.Instapaper", false, localizedString("Add to Instapaper"),
                                  [itemId](auto completion) { sendLink(itemId, false, completion); }};
    case kPocket:
        if (!offersReadLaterSwipe(currentUserId, "Pocket", environment.hasPocketAccount()))
            return std::nullopt;
        return ArticleSwipeAction{"com.tarvelapp.internal.Pocket", false, localizedString("Add to Pocket"),
                                  [itemId](auto completion) { sendLink(itemId, true, completion); }};
    // Availability is not tested here: swipeAddToReadingList looks the service up when the swipe
    // runs and reports false if there is none.
    case kReadingList:
        return ArticleSwipeAction{"com.tarvelapp.internal.ReadingList", false, localizedString("Add to Reading List"),
                                  [itemId](auto completion) { swipeAddToReadingList(itemId, completion); }};
    case kOpenInBrowser:
        return ArticleSwipeAction{"template.browser", false, std::nullopt,
                                  [itemId](auto completion) { swipeOpenInBrowser(itemId, completion); }};
    // Takes in 0 for "None" as well as any stored number that matches no action.
    default:
        return std::nullopt;
    }
}

std::vector<std::shared_ptr<SharingService>> rowMenuServices(const Item& item, ArticleRowPlace place,
                                                             const std::shared_ptr<ArticleRowHost>& host) {
    const std::string itemId = item.id();
    // Wraps a command so that the article is loaded when the entry is chosen, not when the menu is
    // built; if it has gone by then, the entry does nothing.
    const auto later = [itemId](void (*command)(const Item&)) {
        return [itemId, command] {
            if (auto stored = storedItem(itemId))
                command(*stored);
        };
    };
    std::vector<std::shared_ptr<SharingService>> services;
    if (Item::State::isUnread(item) == 1)
        services.push_back(SharingService::markRead(later(markRead)));
    else
        services.push_back(SharingService::markUnread(later(markUnread)));
    if (Item::State::isStarred(item) == 1)
        services.push_back(SharingService::unstar(later(unstar)));
    else
        services.push_back(SharingService::star(later(star)));
    services.push_back(SharingService::separator());
    if (host && host->canReadAll()) {
        // The list may be gone by the time an entry is chosen.
        std::weak_ptr<ArticleRowHost> weak = host;
        // The flag picks the side: false marks the articles above the row, true those below it.
        const auto markRelative = [weak, itemId](bool below) {
            return [weak, itemId, below] {
                if (auto target = weak.lock())
                    target->markRead(itemId, below);
            };
        };
        // The first row has nothing above it and the last nothing below. A list of one row gets
        // neither entry, though the closing separator is still added.
        if (!place.isFirst)
            services.push_back(SharingService::markAboveRead(markRelative(false)));
        if (place.hasLater)
            services.push_back(SharingService::markBelowRead(markRelative(true)));
        services.push_back(SharingService::separator());
    }
    return services;
}

bool showRowMenu(const std::string& itemId, const std::shared_ptr<ui::View>& rowView,
                 const std::optional<ui::Event>& event, ArticleRowPlace place,
                 const std::shared_ptr<ArticleRowHost>& host) {
    auto item = storedItem(itemId);
    auto link = item ? item->link() : std::nullopt;
    // A link can only come from a stored article, so past this test the article is not null
    // either. No menu opens for a missing article, a missing link or one the link policy refuses.
    if (!link || externalLinkPolicy(*link) == ExternalLinkPolicy::refuse)
        return false;
    SharingPicker::shared()->showPicker(itemId, item->title(), {ShareItem::address(*link)}, rowView, event, false,
                                        rowMenuServices(*item, place, host));
    return true;
}

void markRead(const Item& item) {
    // Read is written as tempGeneration() and unread as 1, which is why the tests in this code
    // compare with 1 and do not ask for non-zero. Starred and unstarred follow the same scheme.
    setUnread(item, Item::tempGeneration());
}

void markUnread(const Item& item) {
    setUnread(item, 1);
}

void star(const Item& item) {
    setStarred(item, 1);
}

void unstar(const Item& item) {
    setStarred(item, Item::tempGeneration());
}

// The flag is the state to reach, not the one the article has now, so running it twice does not
// toggle back.
void swipeToggleRead(const std::string& itemId, bool unread, const ArticleSwipeAction::Completion& completion) {
    if (auto item = storedItem(itemId))
        unread ? markUnread(*item) : markRead(*item);
    completion(true);
}

void swipeToggleStarred(const std::string& itemId, bool starred, const ArticleSwipeAction::Completion& completion) {
    if (auto item = storedItem(itemId))
        starred ? star(*item) : unstar(*item);
    completion(true);
}

void swipeOpenInBrowser(const std::string& itemId, const ArticleSwipeAction::Completion& completion) {
    auto item = storedItem(itemId);
    if (!item) {
        completion(true);
        return;
    }
    if (auto user = item->user()) {
        auto defaults = User::Defaults::forUser(*user);
        // The article is marked read on opening only if the account's defaults hold 0 for this
        // key. Without an account or its defaults it stays as it is, and the link is still opened.
        if (defaults && defaults->integer(User::Defaults::Key::readingMark) == 0)
            markRead(*item);
    }
    // A feed supplies the link: it opens only by the outside-link rules.
    if (auto link = item->link())
        openExternalLink(*link, std::nullopt, linksInBackground());
    completion(true);
}

void swipeAddToReadingList(const std::string& itemId, const ArticleSwipeAction::Completion& completion) {
    auto item = storedItem(itemId);
    auto link = item ? item->link() : std::nullopt;
    // Unlike the other swipes, this one reports false whenever nothing could be added: no article,
    // no link, or an address that is not a web one.
    if (!link || !isWebAddress(*link)) {
        completion(false);
        return;
    }
    const ShareItems items{ShareItem::address(*link)};
    auto service = SystemSharingRegistry::shared().service(kSystemReadingListServiceId, items);
    // The service found for these items must also accept them, so both tests come before perform.
    if (!service || !service->canPerform(items)) {
        completion(false);
        return;
    }
    service->perform(items);
    completion(true);
}

} // namespace tarvel::app::articleRows
