#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/List.h"
#include "platform/objectdb/Object.h"

namespace tarvel {

class Feed;
class SavedSearch;
class Tag;
class User;

// Standard settings key of the newest temporary generation.
inline constexpr std::string_view kItemTempGenerationKey = "item.temp";

// One stored article of any account; its id is the account id, "/" and the external id, fixed when it is made. Its
// `unread` and `starred` are 1 (unread, starred), 0, or a temporary generation marker above 1 that counts as 0 but
// keeps the article in the list that shows the current generation. Every change of those two values goes through
// the count-keeping setters below. Thread: the thread of its database connection; the statics say otherwise.
class Item final : public platform::Object {
public:
    class CountBatch;
    class Observer;
    class State;

    static const platform::ObjectSchema& schema();
    Item();
    // A new, unsaved article of the account and feed; the caller adds it in its write transaction.
    Item(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed, std::string_view extId);

    // The id of the account's article with this external id: the account id, "/" and the external id.
    static std::string identifier(std::string_view userId, std::string_view extId);

    // The account's article with this external id: a deleted one only with includeDeleted, and then revived; an
    // account or feed missing on the article is filled in, a feed already set is never replaced. A missing article is
    // made (unsaved) only with includeDeleted and a feed. Inside a write transaction on the writer when it may write.
    static std::shared_ptr<Item> object(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed,
                                        std::string_view extId, bool includeDeleted, platform::Database& database);

    // The article list's search text, empty at start. Thread: any (a lock).
    static std::string searchText();
    static void setSearchText(std::string text);

    // The marker of the current temporary generation: "item.temp" when above 2, else 2. Thread: any (an atomic).
    static std::int64_t tempGeneration();
    // Main thread: the next generation, stored under "item.temp"; its value is returned.
    static std::int64_t startNewGeneration();
    static void discardTempGenerationForTesting(); // the next read loads the setting again

    int publishedDay() const;
    int starredDay() const;
    int readLaterDay() const;

    // Takes a deleted article back into use, read and not starred, its overrides forgotten; counts nothing, since a
    // deleted article counts nowhere. Inside a write transaction.
    void restore();
    // The publication time (this article's when none is given) and the text fields into the target. Inside a write
    // transaction.
    void copyContent(Item& to, std::optional<double> publishedDate = std::nullopt) const;

    // The count-keeping setters; inside a write transaction on the writer. With force clear (server or import state)
    // a pending local change wins and a value of unchanged counted meaning is not written; with force set the value
    // is applied. A change of counted state moves the feed, folder, tag and saved-search rows and the account by one.
    void setUnread(std::int64_t value, std::optional<double> publishedDate, bool force);
    void setStarred(std::int64_t value, bool force, double time);
    static void adjustUnreadCounts(Item& item, std::int64_t delta);
    static void adjustStarredCounts(Item& item, std::int64_t delta);
    // Soft deletion: read, unstarred (counts follow), overrides forgotten; the purge removes it later.
    void markDeleted();

    // The writer blocks of the interface's single-article changes: applied with force, then offered to the account's
    // connector as an edit (unread only when asked to record). A missing article is skipped.
    static void setUnreadFromInterface(platform::Database& database, std::string_view itemId, std::int64_t unread,
                                       bool recordEdit);
    static void setStarredFromInterface(platform::Database& database, std::string_view itemId, std::int64_t starred);
    // Marks the articles read at once for the interface, records the read edits, starts an edit-only sync, writes 0
    // without per-article count upkeep and posts the account's recount to the writer. Inside a write transaction.
    static void markAsRead(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>& streamId,
                           std::string_view userId, platform::Database& database);
    static void markAsRead(const platform::Results<Item>& results, const std::optional<std::string>& streamId,
                           std::string_view userId, platform::Database& database);
    static void updateUnreadCounts(platform::Database& database, std::string_view userId);

    std::string id() const { return Object::string("id"); }
    void setId(std::string_view value) { Object::setString("id", value); }
    std::string extId() const { return Object::string("extId"); }
    void setExtId(std::string_view value) { Object::setString("extId", value); }
    bool deleted() const { return Object::boolean("deleted"); }
    void setDeleted(bool value) { Object::setBoolean("deleted", value); }
    std::int64_t unread() const { return Object::integer("unread"); }
    // The bare columns: no counts, no overrides; for callers that keep the counts themselves (bulk resets, the state
    // merge) and for tests.
    void setUnreadColumn(std::int64_t value) { Object::setInteger("unread", value); }
    std::int64_t starred() const { return Object::integer("starred"); }
    void setStarredColumn(std::int64_t value) { Object::setInteger("starred", value); }
    std::int64_t readLater() const { return Object::integer("readLater"); }
    void setReadLater(std::int64_t value) { Object::setInteger("readLater", value); }
    double publishedDate() const { return Object::real("publishedDate"); }
    void setPublishedDate(double value) { Object::setReal("publishedDate", value); }
    double starredDate() const { return Object::real("starredDate"); }
    void setStarredDate(double value) { Object::setReal("starredDate", value); }
    double readLaterDate() const { return Object::real("readLaterDate"); }
    void setReadLaterDate(double value) { Object::setReal("readLaterDate", value); }
    std::optional<std::string> link() const { return Object::optionalString("link"); }
    void setLink(std::optional<std::string_view> value) { Object::setOptionalString("link", value); }
    std::string title() const { return Object::string("title"); }
    void setTitle(std::string_view value) { Object::setString("title", value); }
    std::string author() const { return Object::string("author"); }
    void setAuthor(std::string_view value) { Object::setString("author", value); }
    std::string summary() const { return Object::string("summary"); }
    void setSummary(std::string_view value) { Object::setString("summary", value); }
    std::optional<std::string> thumbnail() const { return Object::optionalString("thumbnail"); }
    void setThumbnail(std::optional<std::string_view> value) { Object::setOptionalString("thumbnail", value); }
    std::string content() const { return Object::string("content"); }
    void setContent(std::string_view value) { Object::setString("content", value); }
    std::string htmlContent() const { return Object::string("htmlContent"); }
    void setHtmlContent(std::string_view value) { Object::setString("htmlContent", value); }
    std::optional<std::string> fullContent() const { return Object::optionalString("fullContent"); }
    void setFullContent(std::optional<std::string_view> value) { Object::setOptionalString("fullContent", value); }
    std::optional<std::string> fullTitle() const { return Object::optionalString("fullTitle"); }
    void setFullTitle(std::optional<std::string_view> value) { Object::setOptionalString("fullTitle", value); }
    std::optional<std::string> fullHtmlContent() const { return Object::optionalString("fullHtmlContent"); }
    void setFullHtmlContent(std::optional<std::string_view> value) {
        Object::setOptionalString("fullHtmlContent", value);
    }
    std::shared_ptr<User> user() const;
    void setUser(const std::shared_ptr<User>& value);
    std::shared_ptr<Feed> feed() const;
    void setFeed(const std::shared_ptr<Feed>& value);
    platform::Backlinks<Tag> tags() const;
    platform::Backlinks<SavedSearch> savedSearches() const;

    struct InsertPosition {
        std::size_t index = 0;
        bool alreadyPresent = false;
        bool operator==(const InsertPosition&) const = default;
    };
    // Inserts the item into a list kept newest first by `publishedDate`, after the items of the same date, and says
    // where. A list of up to 9 items is walked from the start, and an item with the same id met before the place
    // means nothing is inserted ({0, true}); a longer one is searched by halving, without that check, so callers that
    // may repeat an item look for it first. Inside a write transaction.
    static InsertPosition insertSorted(const std::shared_ptr<Item>& item, platform::List<Item> into);
};

} // namespace tarvel
