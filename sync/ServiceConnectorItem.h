#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

class HTMLContent;

// The one shape in which every service and parser hands a fetched article to the store. A record type answers each
// field from its own data; what it does not have stays absent. The two parsed forms are filled by prepareItemsHTML()
// on the decoding thread, so the write transaction that stores the records does no parsing. Thread: the caller's;
// a prepared record may move to the writer (its contents are immutable).
class ServiceConnectorItem {
public:
    virtual ~ServiceConnectorItem() = default;

    virtual std::string itemExtId() const = 0;
    virtual std::string feedExtId() const = 0;
    virtual double published() const = 0; // seconds since 1970
    virtual std::optional<std::string> link() const { return std::nullopt; }
    virtual std::optional<std::string> titleHTML() const { return std::nullopt; }
    virtual std::optional<std::string> titleText() const { return std::nullopt; } // when there is no titleHTML
    virtual std::optional<std::string> authorHTML() const { return std::nullopt; }
    virtual std::optional<std::string> authorText() const { return std::nullopt; }
    virtual std::optional<std::string> contentHTML() const { return std::nullopt; }
    virtual std::optional<std::string> contentText() const { return std::nullopt; } // when there is no contentHTML
    // Several record types take it from the first image of html_content, so it is read after the preparation.
    virtual std::optional<std::string> thumbnail() const { return std::nullopt; }

    std::shared_ptr<const HTMLContent> html_title;
    std::shared_ptr<const HTMLContent> html_content;
};

using ServiceConnectorItems = std::vector<std::shared_ptr<ServiceConnectorItem>>;

// Parses each record's title and body and appends the record to `result`, in input order. Every prepared record has
// a html_content: from contentHTML, else from contentText (or "") read as plain text, with the link as base.
void prepareItemsHTML(const ServiceConnectorItems& items, ServiceConnectorItems& result);

// A new article's list text: the whole text for a feed on kTwitterWebHost (after the scheme and a "www." are
// dropped), whose posts are short and lose their point when cut; else the text when it has at most 280
// user-perceived characters, and otherwise its first 280, trimmed of whitespace and newlines, followed by "…".
std::string itemSummary(std::string_view text, const std::optional<std::string>& feedUrl);

} // namespace tarvel
