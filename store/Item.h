#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/objectdb/List.h"
#include "platform/objectdb/Object.h"

namespace tarvel {

class Feed;
class SavedSearch;
class Tag;
class User;

// One stored article of any account. Thread: the thread of its database connection.
class Item final : public platform::Object {
public:
    static const platform::ObjectSchema& schema();
    Item();

    std::string id() const { return Object::string("id"); }
    void setId(std::string_view value) { Object::setString("id", value); }
    std::string extId() const { return Object::string("extId"); }
    void setExtId(std::string_view value) { Object::setString("extId", value); }
    bool deleted() const { return Object::boolean("deleted"); }
    void setDeleted(bool value) { Object::setBoolean("deleted", value); }
    std::int64_t unread() const { return Object::integer("unread"); }
    void setUnread(std::int64_t value) { Object::setInteger("unread", value); }
    std::int64_t starred() const { return Object::integer("starred"); }
    void setStarred(std::int64_t value) { Object::setInteger("starred", value); }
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
