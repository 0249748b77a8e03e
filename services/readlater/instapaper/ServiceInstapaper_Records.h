#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceConnectorStream.h"

// The records of Instapaper's answers. Unlike most services' answers these are decoded strictly throughout: a
// required key that is missing, null or of another JSON type fails the record, and with it the list or answer
// that holds it, so the account never stores half of a list. Values; any thread.
namespace tarvel::services::instapaper {

// One saved article; "bookmark_id" in decimal is the article's external id, and its site's host the feed's.
// "html_title" and "html_content" are never sent: the article path fills them.
struct ServiceInstapaper::Bookmark final : public ServiceConnectorItem {
    std::string hash;
    std::string description;
    std::int64_t bookmark_id = 0;
    std::string private_source;
    std::string title;
    std::string url;
    std::string starred; // "0" or "1", as text
    double time = 0;     // saved at, seconds since 1970; a JSON number, never a quoted one
    std::string type;
    std::optional<std::string> r_htmlContent;

    static Result<Bookmark> from_json(const JSON& value);

    std::string itemExtId() const override { return std::to_string(bookmark_id); }
    // The host without its scheme and a leading "www.": every article of a site shares one feed.
    std::string feedExtId() const override;
    double published() const override { return time; }
    std::optional<std::string> link() const override { return url; }
    std::optional<std::string> titleText() const override { return title; }
    std::optional<std::string> contentHTML() const override { return r_htmlContent; }
    // The first image of the parsed content.
    std::optional<std::string> thumbnail() const override;
};

// The answer of "bookmarks/list"; other keys (the user, highlights) are ignored.
struct ServiceInstapaper::BookmarkList {
    std::optional<std::vector<Bookmark>> bookmarks;
    std::optional<std::vector<std::int64_t>> delete_ids;

    static Result<BookmarkList> from_json(const JSON& value);
    ServiceConnectorItems items() const;
};

// One folder of "folders/list"; it becomes a tag named by its title, its id kept as the tag's altId.
struct ServiceInstapaper::Tagging final : public ServiceConnectorTag {
    std::int64_t folder_id = 0;
    std::string title_; // "title"; the plain name is the stream's title()
    std::string display_title;
    std::string type;

    static Result<Tagging> from_json(const JSON& value);

    std::string extId() const override { return title_; }
    std::string title() const override { return title_; }
};

// One element of an error answer, which is a JSON array of them.
struct ServiceInstapaper::Err {
    std::optional<std::int64_t> error_code;
    std::optional<std::string> message;
    std::optional<std::string> type;

    static Result<Err> from_json(const JSON& value);
    // The first element of an error answer's body; none when the body is no such array or the array is empty.
    static std::optional<Err> first(std::string_view body);
};

// One element of "account/verify_credentials". An error array decodes as well, without a user id.
struct ServiceInstapaper::UserInfo {
    std::optional<std::int64_t> user_id;

    static Result<UserInfo> from_json(const JSON& value);
};

// A site under which bookmarks are filed, as the feed it becomes: built by the account, never decoded.
struct ServiceInstapaper::Subscription final : public ServiceConnectorFeed {
    std::string host; // the site's name, the feed's external id and title
    std::string siteLink;

    std::string extId() const override { return host; }
    std::string title() const override { return host; }
    std::optional<std::string> link() const override { return siteLink; }
    std::optional<std::string> url() const override { return std::nullopt; }
};

} // namespace tarvel::services::instapaper
