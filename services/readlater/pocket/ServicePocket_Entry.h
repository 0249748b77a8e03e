#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel::services::pocket {

// One author of an entry; a "name" that is not text fails the author, and with it the entry's whole "authors".
struct ServicePocket::Author {
    std::optional<std::string> name;

    static Result<Author> from_json(const JSON& value);
};

// One tag of an entry, keyed by its name in the answer.
struct ServicePocket::Tagging {
    std::string tag;

    static Result<Tagging> from_json(const JSON& value);
};

// One item of the list answer. Pocket's answers are loose, so the entry absorbs what it can: only a missing or
// non-text "item_id" or "status" fails it. An entry without its full data ("favorite", "time_added", "given_url")
// keeps those as "" and is valid only as a deletion (status "2"); optional fields of the wrong type are absent.
// A value once prepared; any thread.
class ServicePocket::Entry final : public ServiceConnectorItem {
public:
    bool isValid = false;
    std::string item_id;
    std::string favorite;
    std::string status;
    std::string time_added; // seconds since 1970 as decimal text
    std::string given_url;
    std::optional<std::string> resolved_url;
    std::optional<std::string> given_title;
    std::optional<std::string> resolved_title;
    std::optional<std::map<std::string, Author>> authors;
    std::optional<std::map<std::string, Tagging>> tags;
    std::optional<std::string> is_article;
    std::optional<std::string> has_video;
    std::optional<std::string> has_image;

    static Result<Entry> from_json(const JSON& value);

    bool isDeleted() const { return status == "2"; }
    bool isUnread() const { return status == "0"; }
    bool isStarred() const { return favorite == "1"; }
    bool isArticle() const { return is_article == "1"; }
    bool isImage() const { return has_image == "2"; } // "1" only means the article has images in it
    bool isVideo() const { return has_video == "1" || has_video == "2"; }
    std::vector<Tagging> taggings() const;

    // resolved_url unless it is blank, else given_url.
    std::string entryURL() const;

    std::string itemExtId() const override { return item_id; }
    // The entry URL's host, without a leading "www.": entries of one site share their feed whatever their paths.
    std::string feedExtId() const override;
    // time_added as a C-locale decimal, the whole text and finite; else the time of asking.
    double published() const override;
    std::optional<std::string> link() const override { return entryURL(); }
    // given_title unless blank, else resolved_title unless blank.
    std::optional<std::string> titleHTML() const override;
    // The entry URL, when there is no title.
    std::optional<std::string> titleText() const override;
    // The authors' names joined by ", "; "" when none has a name, absent without "authors".
    std::optional<std::string> authorHTML() const override;
    std::optional<std::string> thumbnail() const override;
};

} // namespace tarvel::services::pocket
