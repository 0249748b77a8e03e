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

    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName extId{"extId"};
        static constexpr platform::PropertyName deleted{"deleted"};
        static constexpr platform::PropertyName unread{"unread"};
        static constexpr platform::PropertyName starred{"starred"};
        static constexpr platform::PropertyName readLater{"readLater"};
        static constexpr platform::PropertyName publishedDate{"publishedDate"};
        static constexpr platform::PropertyName starredDate{"starredDate"};
        static constexpr platform::PropertyName readLaterDate{"readLaterDate"};
        static constexpr platform::PropertyName link{"link"};
        static constexpr platform::PropertyName title{"title"};
        static constexpr platform::PropertyName author{"author"};
        static constexpr platform::PropertyName summary{"summary"};
        static constexpr platform::PropertyName thumbnail{"thumbnail"};
        static constexpr platform::PropertyName content{"content"};
        static constexpr platform::PropertyName htmlContent{"htmlContent"};
        static constexpr platform::PropertyName fullContent{"fullContent"};
        static constexpr platform::PropertyName fullTitle{"fullTitle"};
        static constexpr platform::PropertyName fullHtmlContent{"fullHtmlContent"};
        static constexpr platform::PropertyName user{"user"};
        static constexpr platform::PropertyName feed{"feed"};
        static constexpr platform::PropertyName tags{"tags"};
        static constexpr platform::PropertyName savedSearches{"savedSearches"};
    };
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

    std::string id() const { return Object::string(Properties::id); }
    void setId(std::string_view value) { Object::setString(Properties::id, value); }
    std::string extId() const { return Object::string(Properties::extId); }
    void setExtId(std::string_view value) { Object::setString(Properties::extId, value); }
    bool deleted() const { return Object::boolean(Properties::deleted); }
    void setDeleted(bool value) { Object::setBoolean(Properties::deleted, value); }
    std::int64_t unread() const { return Object::integer(Properties::unread); }
    // The bare columns: no counts, no overrides; for callers that keep the counts themselves (bulk resets, the state
    // merge) and for tests.
    void setUnreadColumn(std::int64_t value) { Object::setInteger(Properties::unread, value); }
    std::int64_t starred() const { return Object::integer(Properties::starred); }
    void setStarredColumn(std::int64_t value) { Object::setInteger(Properties::starred, value); }
    std::int64_t readLater() const { return Object::integer(Properties::readLater); }
    void setReadLater(std::int64_t value) { Object::setInteger(Properties::readLater, value); }
    double publishedDate() const { return Object::real(Properties::publishedDate); }
    void setPublishedDate(double value) { Object::setReal(Properties::publishedDate, value); }
    double starredDate() const { return Object::real(Properties::starredDate); }
    void setStarredDate(double value) { Object::setReal(Properties::starredDate, value); }
    double readLaterDate() const { return Object::real(Properties::readLaterDate); }
    void setReadLaterDate(double value) { Object::setReal(Properties::readLaterDate, value); }
    std::optional<std::string> link() const { return Object::optionalString(Properties::link); }
    void setLink(std::optional<std::string_view> value) { Object::setOptionalString(Properties::link, value); }
    std::string title() const { return Object::string(Properties::title); }
    void setTitle(std::string_view value) { Object::setString(Properties::title, value); }
    std::string author() const { return Object::string(Properties::author); }
    void setAuthor(std::string_view value) { Object::setString(Properties::author, value); }
    std::string summary() const { return Object::string(Properties::summary); }
    void setSummary(std::string_view value) { Object::setString(Properties::summary, value); }
    std::optional<std::string> thumbnail() const { return Object::optionalString(Properties::thumbnail); }
    void setThumbnail(std::optional<std::string_view> value) {
        Object::setOptionalString(Properties::thumbnail, value);
    }
    std::string content() const { return Object::string(Properties::content); }
    void setContent(std::string_view value) { Object::setString(Properties::content, value); }
    std::string htmlContent() const { return Object::string(Properties::htmlContent); }
    void setHtmlContent(std::string_view value) { Object::setString(Properties::htmlContent, value); }
    std::optional<std::string> fullContent() const { return Object::optionalString(Properties::fullContent); }
    void setFullContent(std::optional<std::string_view> value) {
        Object::setOptionalString(Properties::fullContent, value);
    }
    std::optional<std::string> fullTitle() const { return Object::optionalString(Properties::fullTitle); }
    void setFullTitle(std::optional<std::string_view> value) {
        Object::setOptionalString(Properties::fullTitle, value);
    }
    std::optional<std::string> fullHtmlContent() const { return Object::optionalString(Properties::fullHtmlContent); }
    void setFullHtmlContent(std::optional<std::string_view> value) {
        Object::setOptionalString(Properties::fullHtmlContent, value);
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
