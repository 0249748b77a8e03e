#include "feeds/OPMLExporter.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/html/CharacterSet.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {
namespace {

constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// XML 1.0's Char production: tab, line feed, carriage return, and U+0020 up, without U+FFFE and U+FFFF.
bool isXMLCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

bool isBlankText(std::string_view text) {
    return trimmingCharacters(text, HTMLContent::newlineWhiteSet()).empty();
}

OPMLExporter::Feed feedRecord(const Stream& row, const Feed& feed) {
    return {row.title(), row.link(), feed.url()};
}

// Filed in a folder the export writes. A feed whose only folders are unlisted would otherwise be in no outline.
bool isInListedFolder(const Feed& feed, platform::Database& database) {
    for (const auto& folder : feed.folders()) {
        auto row = database.object<Stream>(folder->id());
        if (row && row->listed())
            return true;
    }
    return false;
}

} // namespace

std::string escapingXML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        char c = text[index];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++index;
            if (c == '&')
                out.append("&amp;");
            else if (c == '"')
                out.append("&quot;");
            else if (c == '<')
                out.append("&lt;");
            else if (c == '>')
                out.append("&gt;");
            else if (isXMLCharacter(static_cast<char32_t>(c)))
                out.push_back(c);
            continue;
        }
        std::size_t start = index;
        char32_t codePoint = platform::decodeUTF8(text, index);
        std::string_view sequence = text.substr(start, index - start);
        if (codePoint == 0xFFFD && sequence != kReplacement)
            out.append(kReplacement); // a malformed byte would make the whole file unreadable
        else if (isXMLCharacter(codePoint))
            out.append(sequence);
    }
    return out;
}

std::string OPMLExporter::Node::xml() const {
    std::string out = "<" + name;
    for (const auto& [key, value] : attributes)
        out.append(" ").append(key).append("=\"").append(escapingXML(value)).append("\"");
    std::string inner;
    for (const auto& child : children) {
        if (&child != &children.front())
            inner.push_back('\n');
        inner.append(child.xml());
    }
    if (!isBlankText(inner))
        out.append(">\n").append(inner).append("\n</").append(name).append(">");
    else if (!text)
        out.append(" />");
    else
        out.append(">").append(escapingXML(*text)).append("</").append(name).append(">");
    return out;
}

OPMLExporter::OPMLExporter(const Account& account)
    : m_root(std::make_unique<Node>(Node{.name = "opml", .attributes = {{"version", "2.0"}}})) {
    if (!isBlankText(account.title))
        m_title = account.title;
    else
        m_title = account.serviceTitle.value_or("Subscriptions");

    Node title{.name = "title", .text = account.title};
    m_root->children.push_back(Node{.name = "head", .children = {std::move(title)}});
    Node body{.name = "body"};
    for (const auto& feed : account.feeds) {
        if (feed.url)
            body.children.push_back(feedOutline(feed));
    }
    for (const auto& folder : account.folders) {
        Node outline{.name = "outline", .attributes = {{"text", folder.title}, {"title", folder.title}}};
        for (const auto& feed : folder.feeds) {
            if (feed.url)
                outline.children.push_back(feedOutline(feed));
        }
        body.children.push_back(std::move(outline));
    }
    m_root->children.push_back(std::move(body));
}

OPMLExporter::Account OPMLExporter::account(const User& user) {
    auto* database = user.database(); // managed: the account comes from the caller's connection
    auto service = user.service();
    Account account{.title = user.title(), .serviceTitle = service ? std::optional(service->title()) : std::nullopt};
    for (const auto& row : Store::listedStreamsOfType(user, "Feed", *database).sorted(Stream::Properties::title)) {
        auto feed = std::dynamic_pointer_cast<tarvel::Feed>(row->representedObject());
        if (feed && feed->url() && !isInListedFolder(*feed, *database))
            account.feeds.push_back(feedRecord(*row, *feed));
    }
    for (const auto& row : Store::listedStreamsOfType(user, "Folder", *database).sorted(Stream::Properties::title)) {
        auto folder = std::dynamic_pointer_cast<tarvel::Folder>(row->representedObject());
        if (!folder || folder->feeds().isEmpty())
            continue;
        Folder record{.title = row->title()};
        for (const auto& feed : folder->feeds().objects()) {
            if (auto member = database->object<Stream>(feed->id()); member && feed->url())
                record.feeds.push_back(feedRecord(*member, *feed));
        }
        account.folders.push_back(std::move(record));
    }
    return account;
}

OPMLExporter::Node OPMLExporter::feedOutline(const Feed& feed) {
    Node outline{.name = "outline",
                 .attributes = {
                     {"text", feed.title}, {"title", feed.title}, {"type", "rss"}, {"xmlUrl", feed.url.value_or("")}}};
    if (feed.link)
        outline.attributes.emplace("htmlUrl", *feed.link);
    return outline;
}

std::string OPMLExporter::document() const {
    return std::string(kHeader) + "\n" + m_root->xml();
}

void OPMLExporter::exportDocument(FileChooser& chooser, SaveCompletion completion) const {
    FileChooser::Options options{.allowedFileTypes = {"opml", "xml"},
                                 .allowsOtherFileTypes = true,
                                 .suggestedName = m_title + ".opml",
                                 .title = platform::localizedString("Export Subscriptions")};
    saveWithChooser(chooser, options, document(), std::move(completion));
}

} // namespace tarvel
