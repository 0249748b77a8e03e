#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/NotificationToken.h"
#include "store/Item.h"
#include "store/StoreObject.h"

namespace tarvel {

// The Twitter web site's host, and the service's static-content host that serves its default profile picture. They
// are constants, not settings: stored subscriptions, tweet links and icon folders are keyed by the web host.
inline constexpr std::string_view kTwitterWebHost = "twitter.com";
inline constexpr std::string_view kTwitterImageHost = "abs.twimg.com";

// The observed snapshot of one article for the article list's cells and the article view: what they draw of the
// article, its feed and its feed's sidebar row, rebuilt when the article or its tags change. Thread: as StoreObject;
// data(), isUnread() and isStarred() any.
class Item::Observer final : public StoreObject<Item> {
public:
    struct Data {
        std::int64_t unread = 0;
        std::int64_t starred = 0;
        bool tagged = false;
        std::string title;
        std::string author;
        std::string summary;
        double publishedDate = 0;
        std::optional<std::string> feedId;
        std::optional<std::string> feedLink; // the feed row's link, or the profile of a tweet's author
        std::optional<std::string> feedTitle;
        std::optional<std::string> link;
        bool reader = false;
        bool operator==(const Data&) const = default;
    };

    static std::shared_ptr<Observer> create(std::string id, bool deferLoad = false,
                                            const std::shared_ptr<Item>& object = nullptr);
    explicit Observer(std::string id); // use create()

    Data data() const; // under this monitor
    // The value the interface shows: a pending override, else a shown one, else the snapshot's. Takes the item-state
    // lock, then this monitor.
    std::int64_t isUnread() const;
    std::int64_t isStarred() const;

    // The profile page of a screen name, or none when the name is not 1 to 50 of [A-Za-z0-9_]: text from a feed
    // must not turn into some other address on the site.
    static std::optional<std::string> twitterProfileLink(std::string_view screenName);
    static Data snapshot(const Item& item); // on the item's thread, through its connection

private:
    using Override = std::optional<std::int64_t> (*)(std::string_view itemId);
    std::int64_t shownValue(Override pending, Override shown, std::int64_t Data::*stored) const;
    bool update(const Item& item) override;
    void didObserve(const std::shared_ptr<Item>& item, const Callback& callback) override;
    void didInvalidate() override;

    Data m_data;                                            // this monitor
    std::optional<platform::NotificationToken> m_tagsToken; // this monitor; the reader's registration on the tags
};

} // namespace tarvel
