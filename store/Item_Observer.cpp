#include "store/Item_Observer.h"

#include <utility>

#include "platform/objectdb/Database.h"
#include "platform/text/URLString.h"
#include "store/Feed.h"
#include "store/Item_State.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User_Accounts.h"

namespace tarvel {
namespace {

bool isTwitterLink(const std::optional<std::string>& link) {
    return link && urlHost(*link) == kTwitterWebHost;
}

// The account in a status link "https://twitter.com/<name>/status/<id>", when there is one.
std::optional<std::string> statusAccount(std::string_view link) {
    auto status = link.find("/status/");
    if (status == std::string_view::npos || status == 0)
        return std::nullopt;
    std::string_view before = link.substr(0, status);
    auto slash = before.rfind('/');
    std::string_view name = slash == std::string_view::npos ? before : before.substr(slash + 1);
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

} // namespace

Item::Observer::Observer(std::string id) : StoreObject(std::move(id)) {
}

std::shared_ptr<Item::Observer> Item::Observer::create(std::string id, bool deferLoad,
                                                       const std::shared_ptr<Item>& object) {
    return make<Observer>(std::move(id), deferLoad, object);
}

Item::Observer::Data Item::Observer::data() const {
    return synchronized(*this, [&] { return m_data; });
}

std::int64_t Item::Observer::isUnread() const {
    return shownValue(Item::State::pendingUnread, Item::State::shownUnread, &Data::unread);
}

std::int64_t Item::Observer::isStarred() const {
    return shownValue(Item::State::pendingStarred, Item::State::shownStarred, &Data::starred);
}

std::int64_t Item::Observer::shownValue(Override pending, Override shown, std::int64_t Data::*stored) const {
    return synchronized(Item::State::lock(), [&] {
        if (auto value = pending(id()))
            return *value;
        if (auto value = shown(id()))
            return *value;
        return synchronized(*this, [&] { return m_data.*stored; });
    });
}

std::optional<std::string> Item::Observer::twitterProfileLink(std::string_view screenName) {
    if (screenName.empty() || screenName.size() > 50)
        return std::nullopt;
    for (char c : screenName) {
        bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!allowed)
            return std::nullopt;
    }
    // Nothing in such a name needs percent-encoding: it is one path segment as it stands.
    return "https://" + std::string(kTwitterWebHost) + "/" + std::string(screenName);
}

Item::Observer::Data Item::Observer::snapshot(const Item& item) {
    Data data;
    auto feed = item.feed();
    std::shared_ptr<Stream> row;
    if (feed && item.database())
        row = item.database()->object<Stream>(feed->id());
    if (row)
        data.feedLink = row->link();

    data.link = item.link();
    data.author = item.author();
    if (isTwitterLink(data.link) && data.author.starts_with('@')) {
        if (auto profile = twitterProfileLink(std::string_view(data.author).substr(1)))
            data.feedLink = std::move(profile);
    } else if (isTwitterLink(data.link) && User::Accounts::hasTwitterAccount()) {
        if (auto name = statusAccount(*data.link))
            if (auto profile = twitterProfileLink(*name))
                data.feedLink = std::move(profile);
    }

    data.unread = item.unread();
    data.starred = item.starred();
    data.tagged = item.tags().count() > 0;
    data.title = item.title();
    data.summary = item.summary();
    data.publishedDate = item.publishedDate();
    if (feed) {
        data.feedId = feed->id();
        if (row)
            data.feedTitle = row->title();
        data.reader = feed->reader();
    }
    return data;
}

bool Item::Observer::update(const Item& item) {
    Data data = snapshot(item);
    return synchronized(*this, [&] {
        bool changed = !(data == m_data);
        m_data = std::move(data);
        return changed;
    });
}

// Tagging an article changes the tag's list, not the article's row, so the tags are watched beside it.
void Item::Observer::didObserve(const std::shared_ptr<Item>& item, const Callback& callback) {
    auto token = item->tags().observe(
        [weak = weak_from_this(), callback](const platform::Results<Tag>&, const platform::CollectionChange&) {
            if (auto self = weak.lock())
                self->notifyObservers(false, callback);
        });
    std::optional<platform::NotificationToken> previous;
    synchronized(*this, [&] {
        if (isInvalidated())
            return; // invalidated meanwhile: the new token ends with this call
        previous = std::move(m_tagsToken);
        m_tagsToken = std::move(token);
    });
}

void Item::Observer::didInvalidate() {
    std::optional<platform::NotificationToken> token =
        synchronized(*this, [&] { return std::exchange(m_tagsToken, std::nullopt); });
    if (token)
        token->invalidate();
}

} // namespace tarvel
