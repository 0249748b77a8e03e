#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "feeds/CoreParser.h"
#include "platform/support/Result.h"

namespace tarvel {

class HTMLContent;

// The in-memory result of parsing one subscription, shaped like a JSON Feed (version 1) document with the program's
// own fields; every reader fills one and the accounts store it. Field names are the JSON keys. Plain values: copying
// a feed copies its entries. Dates stay the strings the document wrote. Thread: the caller's.
struct CoreParser::Feed {
    struct Author {
        std::optional<std::string> name;
        std::optional<std::string> url;
        std::optional<std::string> avatar;
        bool operator==(const Author&) const = default;
    };

    struct Link {
        std::string href;
        std::optional<std::string> type; // the media type
        std::optional<std::string> rel;  // "alternate", "self", ...
        bool operator==(const Link&) const = default;
    };

    struct Entry {
        bool hashesExtId = false;
        std::optional<std::string> tarvel_feed_url; // stamped by Feed::add
        std::optional<std::string> id;
        std::optional<std::string> url;
        std::optional<std::string> external_url;
        std::optional<std::string> title; // plain text
        std::optional<std::string> content_html;
        std::optional<std::string> content_text;
        std::optional<std::string> summary;
        std::optional<std::string> image;
        std::optional<std::string> banner_image;
        std::optional<double> timestamp; // seconds since 1970, from sources with numeric times
        std::optional<std::string> date_published;
        std::optional<std::string> date_modified;
        std::optional<Author> author;
        std::optional<std::vector<Link>> links;
        std::optional<std::string> title_html; // the title as markup
        std::optional<std::string> summary_html;
        std::optional<std::string> author_html;
        // Filled just before the entry is stored as an article.
        std::shared_ptr<const HTMLContent> html_title;
        std::shared_ptr<const HTMLContent> html_content;

        // Derives the address (an alternate link first), the image (an alternate image link) and the author (the
        // <name> inside author_html, else its text).
        void complete();
        bool operator==(const Entry&) const = default;
    };

    Feed() = default;
    // The empty record for a fetched address.
    explicit Feed(std::string url) : tarvel_url(std::move(url)) {}
    // A feed found on a web page: its title trimmed, or its host when the title is blank.
    static Feed discovered(std::string_view title, std::string href, std::optional<std::string> pageLink,
                           bool hashesExtId);

    // Read with the setter: it marks every entry already present too.
    bool hashesExtId = false;
    std::optional<std::string> tarvel_url;
    std::optional<std::string> tarvel_since;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> home_page_url;
    std::optional<std::string> feed_url;
    std::optional<std::string> next_url;
    std::optional<std::string> icon;
    std::optional<std::string> favicon;
    std::optional<Author> author;
    std::optional<std::vector<Entry>> items;
    std::optional<std::vector<Link>> links;
    std::optional<std::string> title_html;
    std::optional<std::string> generator;

    // Entries one document may give: the rest would cost memory by their number, not by their bytes.
    static constexpr std::size_t kMaximumEntries = 10'000;

    // Which entries of a document stay once more than its capacity come, holding only the kept ones: the newest by
    // date, dated ones before undated ones, and the earlier in the document among equal or missing dates (feeds
    // list their newest first), so that a feed written oldest first keeps its newest too.
    class Newest {
    public:
        explicit Newest(std::size_t capacity = kMaximumEntries) : m_capacity(capacity) {}
        // The position the next entry of the document takes among the kept ones, published at `date` (seconds
        // since 1970): the next one while there is room, else the one of the lowest kept entry it outranks, which
        // goes; nothing when it ranks below all of them.
        std::optional<std::size_t> place(std::optional<double> date);
        // The positions of the kept entries in document order.
        std::vector<std::size_t> documentOrder() const;
        std::size_t dropped() const { return m_dropped; }
        // An entry's date as placing reads it: published, else modified, else its numeric time.
        static std::optional<double> dateOf(const Entry& entry);

    private:
        struct Rank {
            bool dated = false;
            double date = 0;
            std::size_t index = 0; // in the document
        };
        static bool outranks(const Rank& a, const Rank& b);

        std::size_t m_capacity;
        std::vector<Rank> m_ranks;       // per position
        std::vector<std::size_t> m_heap; // positions, the lowest ranked first
        std::size_t m_next = 0;
        std::size_t m_dropped = 0;
    };

    void setHashesExtId(bool value);
    // Appends a finished entry when it has a non-blank id, url or date_published, stamped with tarvel_url, and
    // kMaximumEntries are not yet held; items exists afterwards either way. False when it was not kept.
    bool add(Entry entry);
    // As add, keeping the newest entries by `newest` instead of the first ones; items is in the order of the
    // positions until `newest.documentOrder()` puts it back.
    bool add(Entry entry, Newest& newest);
    bool isFull() const { return items && items->size() >= kMaximumEntries; }
    // Derives the title, the home page, absolute entry addresses and the header of Mastodon statuses. Relative
    // addresses resolve against `documentAddress`, where the document came from (tarvel_url when empty), and only
    // without an absolute one of those against the home page.
    void complete(std::string_view documentAddress = {});

    // What a reading left out of a document, for the log.
    struct DecodeReport {
        std::size_t droppedItems = 0;  // past kMaximumEntries
        std::size_t skippedItems = 0;  // items that could not be read
        std::size_t droppedFields = 0; // feed-level values of the wrong type
        std::optional<std::string> firstFault;
    };

    // The JSON form: every key optional (null counts as missing) except a link's "href", unknown keys ignored. A
    // numeric item id is its decimal text and an author given as a string is its name; an item holding a value
    // of the wrong type is skipped and a feed-level one loses its field; a number too large for a double counts
    // as missing. A document that is not JSON, whose items are not a list, or that nests deeper than 256 levels
    // fails. At most kMaximumEntries items are kept, the newest (Newest), in document order.
    static Result<Feed> decode(std::string_view json, DecodeReport* report = nullptr);
    static Result<Feed> decode(const nlohmann::json& object, DecodeReport* report = nullptr);
    nlohmann::json encode() const; // absent fields left out

    bool operator==(const Feed&) const = default;
};

} // namespace tarvel
