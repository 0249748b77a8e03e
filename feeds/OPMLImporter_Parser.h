#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "feeds/OPMLImporter.h"
#include "platform/support/Result.h"

namespace tarvel {

// Reads the outline elements of an OPML document into its feeds, each with the folders it is filed in. Folders are
// one level deep: an outline inside no other outline and without a feed address is a folder, and every feed below
// it, at any depth, goes into it; deeper outlines without an address are not folders. Element names match in any
// case ("OUTLINE" counts, a prefixed "x:outline" does not); attribute names match exactly ("xmlurl" is no address).
// A feed listed twice is one feed: its first title and site stay, its folders add up. Only addresses a feed can be
// fetched from are feeds: the others are skipped and named. The whole document is parsed
// in the constructor and then only read. Thread: the caller's.
class OPMLImporter::Parser final {
public:
    struct Feed {
        std::string title;               // "title", else "text", else the host of the address
        std::optional<std::string> link; // "htmlUrl" when an http or https address
        std::string url;                 // "xmlUrl" trimmed, http or https ("feed:" read as http)
        std::set<std::string> folders;
    };

    explicit Parser(std::string_view data);
    // The document in a file on this computer (a path or a "file:" URL); the error when it cannot be read or lies
    // elsewhere. A document that was read but does not parse still gives a parser, with its error.
    [[nodiscard]] static Result<Parser> contentsOf(std::string_view location);

    // Whether the document parsed to its end; otherwise error() tells why and feeds() is empty, so a malformed
    // file can import nothing.
    bool success() const { return m_success; }
    // Whether the document's first element is "opml" (in any case): a web page or another document parsed as XML
    // is none, even when it parses. Set when the parse failed too, once its first element was read.
    bool isOPML() const { return m_isOPML; }
    const std::optional<Error>& error() const { return m_error; }
    // Each address once, in the order of first appearance.
    const std::vector<Feed>& feeds() const { return m_feeds; }
    const Feed* feed(std::string_view url) const;
    // The "xmlUrl" values no feed can be fetched from (another scheme, relative or blank), as written, each once in
    // the order of appearance; their outlines are not feeds.
    const std::vector<std::string>& skipped() const { return m_skipped; }

private:
    struct XMLDelegate; // stays in OPMLImporter_Parser.cpp

    bool m_success = false;
    bool m_isOPML = false;
    std::optional<Error> m_error;
    std::vector<Feed> m_feeds;
    std::vector<std::string> m_skipped;
    std::unordered_map<std::string, std::size_t> m_index; // address to position in m_feeds
};

} // namespace tarvel
