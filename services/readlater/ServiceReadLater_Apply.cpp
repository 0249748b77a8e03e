#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URL.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"

namespace tarvel::services {

using platform::Database;

namespace {

constexpr std::size_t kSummaryCharacters = 280;

std::string summaryOf(std::string_view text) {
    return platform::abbreviatedText(text, kSummaryCharacters);
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// A site the articles name before its record came: titled by the link's host, or "-" for a link that is not http.
void nameSiteByLink(Stream& row, const std::optional<std::string>& link) {
    row.setTitle("-");
    if (!link || !(link->starts_with("http://") || link->starts_with("https://")))
        return;
    auto url = platform::URL::lenient(*link);
    if (!url || url->host().empty())
        return;
    const auto host = removingSchemeAndWWW(url->host());
    const auto scheme = url->scheme().empty() ? std::string("http") : url->scheme();
    row.setTitle(host);
    row.setLink(scheme + "://" + host);
}

} // namespace

std::string ServiceReadLater::notDownloadedSummary() {
    return "\u2193 " + platform::localizedString("Not yet downloaded");
}

void ServiceReadLater::applyStreamRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                         Database& database) {
    auto row = Streamable::fetchOrCreate<Feed>(user, record.id().name, true, database);
    auto feed = row ? std::dynamic_pointer_cast<Feed>(row->representedObject()) : nullptr;
    if (!feed)
        return;
    const auto fields = RLStream::read(record);
    row->setLink(fields.link);
    row->setTitle(fields.title.value_or(""));
    feed->setUrl(fields.url);
    if (row->isManaged())
        return; // a site the articles made keeps its listed flag
    row->setListed(false);
    if (!database.add(feed) || !database.add(row))
        logLine("Read later: the site " + record.id().name + " could not be stored");
}

void ServiceReadLater::applyItemRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                       Database& database) {
    const auto fields = RLItem::read(record);
    const auto siteName = fields.siteName(cloud::ZoneId{user->id()});
    if (!siteName) {
        logLine("Read later: the article " + record.id().name + " names no site of this list and is skipped");
        return;
    }
    const auto itemId = Item::identifier(user->id(), record.id().name);
    const auto known = database.object<Item>(itemId);
    // Every writer sets both for a new article; without them the record is not one.
    if (!known && (!fields.unread || !fields.publishedDate)) {
        logLine("Read later: the new article " + record.id().name + " lacks its state or date and is skipped");
        return;
    }
    auto row = Streamable::fetchOrCreate<Feed>(user, *siteName, true, database);
    auto feed = row ? std::dynamic_pointer_cast<Feed>(row->representedObject()) : nullptr;
    if (!feed)
        return;
    if (!row->isManaged()) {
        nameSiteByLink(*row, fields.link);
        if (!database.add(feed) || !database.add(row))
            return;
    }
    auto item = Item::object(user, feed, record.id().name, true, database);
    if (!item)
        return;
    const bool stored = item->isManaged();
    row->setListed(true);

    const auto html = fields.htmlContent.value_or("");
    const bool placeholder = html == RLItem::kPlaceholder;
    auto own = HTMLContent::create(html);
    item->setContent(own->text());
    item->setHtmlContent(own->html());
    item->setSummary(summaryOf(own->text()));
    item->setAuthor(fields.author.value_or(""));
    item->setLink(fields.link);
    item->setThumbnail(fields.thumbnail);
    item->setTitle(fields.title.value_or(""));
    if (fields.fullHtmlContent && !isBlank(*fields.fullHtmlContent)) {
        auto full = HTMLContent::create(*fields.fullHtmlContent);
        item->setFullContent(full->text());
        item->setFullHtmlContent(full->html());
        item->setFullTitle(fields.fullTitle);
        if (placeholder) {
            // Downloaded elsewhere: the page stands in for the placeholder.
            item->setContent("");
            item->setHtmlContent("");
            item->setSummary(summaryOf(full->text()));
            const auto thumbnail = item->thumbnail();
            if ((!thumbnail || thumbnail->empty()) && !full->images().empty())
                item->setThumbnail(full->images().front().main);
        }
    } else if (placeholder) {
        item->setSummary(notDownloadedSummary());
    }

    const double now = platform::secondsSince1970();
    if (!stored) {
        item->setUnread(*fields.unread, fields.publishedDate, true);
        item->setStarred(fields.starred.value_or(0), true, now);
        Item::insertSorted(item, Items::shared(database)->descending());
    } else {
        if (fields.unread)
            item->setUnread(*fields.unread, std::nullopt, false);
        item->setStarred(fields.starred.value_or(0), false, now);
    }
    setTags(fields.tags.value_or(std::vector<std::string>{}), item, false, user, database);
}

void ServiceReadLater::applyDeletion(const cloud::RecordId& id, const std::shared_ptr<User>& user, Database& database) {
    auto item = database.object<Item>(Item::identifier(user->id(), id.name));
    if (!item || item->deleted())
        return; // a site's record, or an article gone already
    if (!item->user())
        item->setUser(user);
    item->markDeleted();
}

} // namespace tarvel::services
