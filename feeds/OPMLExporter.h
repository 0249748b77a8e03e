#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/FileChooser.h"
#include "platform/support/Result.h"

namespace tarvel {

class User;

// Writes one account's subscriptions as an OPML 2.0 document and saves it where the user chooses. It takes plain
// records, chosen and ordered by account() or by the caller (its listed feeds outside folders, then its listed
// folders with their members), and builds the element tree once, in the constructor. Thread: the caller's;
// exportDocument() on main.
class OPMLExporter final {
public:
    struct Node;

    // One subscription: its stream's title and site, its feed's address. One without an address is left out.
    struct Feed {
        std::string title;
        std::optional<std::string> link; // no "htmlUrl" attribute without it
        std::optional<std::string> url;
    };
    struct Folder {
        std::string title;
        std::vector<Feed> feeds; // in the folder's own order; a folder whose feeds are all left out still appears
    };
    struct Account {
        std::string title;                       // the head's title, as stored
        std::optional<std::string> serviceTitle; // names the file when the account's title is blank
        std::vector<Feed> feeds;                 // outside folders; written before the first folder
        std::vector<Folder> folders;
    };

    explicit OPMLExporter(const Account& account);
    explicit OPMLExporter(const User& user) : OPMLExporter(account(user)) {}

    // The account's record as the export writes it, read on the calling thread's connection: its listed feeds in no
    // listed folder, by title, then its listed folders that hold feeds, by title, each with its feeds in the
    // folder's own order. Feeds without an address, rows that stand for no feed or folder, and folder members
    // without a row are left out.
    static Account account(const User& user);

    const Node& root() const { return *m_root; }
    // The file name offered, without its extension: the account's title unless blank, else its service's title,
    // else "Subscriptions".
    const std::string& title() const { return m_title; }

    // The XML header line, a line feed and the tree, with no final line feed; UTF-8.
    std::string document() const;
    // Asks for a file named after title() with ".opml" and writes the document there; see saveWithChooser. The
    // name `export` is a C++ keyword.
    void exportDocument(FileChooser& chooser, SaveCompletion completion) const;

    static Node feedOutline(const Feed& feed);

private:
    std::unique_ptr<Node> m_root; // the "opml" element
    std::string m_title;
};

// One element of the tree. Attributes are written in name order; readers give them no order.
struct OPMLExporter::Node {
    std::string name;
    std::optional<std::string> text; // none: an element without children is self-closing
    std::map<std::string, std::string> attributes;
    std::vector<Node> children;

    // The element and its subtree: children one per line, no indentation. Text and attribute values are escaped
    // (&, ", <, > in that order), and the control characters XML 1.0 cannot carry are dropped, so every document
    // parses again; tab, line feed and carriage return stay.
    std::string xml() const;
};

// `text` escaped for an attribute value or element text, without the characters XML 1.0 cannot carry.
std::string escapingXML(std::string_view text);

} // namespace tarvel
