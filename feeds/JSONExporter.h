#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Result.h"

namespace tarvel {

class HTMLContent;

// Errors of reading the JSON import document: `detail` names the member at fault ("starred[2].published").
inline constexpr const char* kJSONImportErrorDomain = "JSONImport";

// The records of the JSON import document, which carries a reader's subscriptions and starred articles into a local
// account. Reading is strict: a required member missing or null, or any member of another JSON type than its
// record says (a prepared HTMLContent included), rejects the whole document; members not named are ignored.
// Thread: any (plain values).
struct JSONExporter {
    struct Subscription {
        std::string url;
        std::string type; // "json" for a JSON Feed; anything else is read as XML
        std::optional<std::string> link;
        std::string title;
        bool listed = true;
        std::set<std::string> folders;
    };

    struct Article {
        std::string id;
        std::string subscription; // the feed's address
        double published = 0;     // seconds since 1970, fractions kept
        std::optional<std::string> link;
        std::string title;
        std::optional<std::string> author;
        std::optional<std::string> author_html;
        std::string html;
        std::shared_ptr<const HTMLContent> html_title;   // read, then replaced by the import
        std::shared_ptr<const HTMLContent> html_content; // read, then rebuilt from `html` by the import

        // The article as the item store step reads it.
        const std::string& itemExtId() const { return id; }
        std::string feedExtId() const; // the subscription's address without scheme and "www.", never hashed
        double publishedTime() const { return published; }
        std::optional<std::string> thumbnail() const; // the main address of html_content's first image
    };

    struct JSON {
        std::map<std::string, Subscription> subscriptions; // the member names carry no meaning
        std::vector<Article> starred;

        // The whole document or its first fault; never a part of it.
        [[nodiscard]] static Result<JSON> decode(std::string_view data);
    };
};

} // namespace tarvel
