#include "platform/html/HTMLOutline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/HTMLEntities.h"

namespace tarvel {

namespace outline {

// What a byte ends or is, one bit each, looked up once per byte: most of the outline's time is spent walking bytes.
enum : unsigned char {
    kSpace = 1,
    kEndsName = 2,          // a tag's name: white space, "/" and ">"
    kEndsAttributeName = 4, // white space, "=", "/" and ">"
    kEndsBareValue = 8,     // an unquoted value: white space and ">"
};

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\f'})
        classes[c] = kSpace | kEndsName | kEndsAttributeName | kEndsBareValue;
    classes['/'] = kEndsName | kEndsAttributeName;
    classes['>'] = kEndsName | kEndsAttributeName | kEndsBareValue;
    classes['='] = kEndsAttributeName;
    return classes;
}();

bool is(char c, unsigned char what) {
    return kClasses[static_cast<unsigned char>(c)] & what;
}

bool isSpace(char c) {
    return is(c, kSpace);
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}

// What an element does to the outline, told from its name once per tag.
enum class Role : unsigned char {
    inline_,   // read through
    hidden,    // its content is never shown as the page's text
    block,     // begins and ends a block of text
    listItem,  // a block, inside a list item
    quote,     // a block, inside a quote
    pre,       // a block, white space kept
    heading,   // h1 to h6
    link,      // a
    image,     // img
    lineBreak, // br
};

// A name of up to eight letters as one number, to be told by a switch rather than by comparing strings.
constexpr std::uint64_t packed(std::string_view name) {
    std::uint64_t value = 0;
    for (const char c : name)
        value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

constexpr std::size_t kLongestName = 10; // blockquote, figcaption

// The role of a lower-case name of up to kLongestName letters, given packed too when it is no longer than eight.
Role roleOf(std::string_view name, std::uint64_t key) {
    if (name.size() > 8)
        return name == "blockquote" ? Role::quote : name == "figcaption" ? Role::block : Role::inline_;
    switch (key) {
    case packed("a"):
        return Role::link;
    case packed("img"):
        return Role::image;
    case packed("br"):
        return Role::lineBreak;
    case packed("li"):
        return Role::listItem;
    case packed("pre"):
        return Role::pre;
    case packed("h1"):
    case packed("h2"):
    case packed("h3"):
    case packed("h4"):
    case packed("h5"):
    case packed("h6"):
        return Role::heading;
    case packed("script"):
    case packed("style"):
    case packed("template"):
    case packed("noscript"):
    case packed("textarea"):
    case packed("title"):
    case packed("iframe"):
    case packed("noembed"):
    case packed("noframes"):
        return Role::hidden;
    case packed("address"):
    case packed("article"):
    case packed("aside"):
    case packed("caption"):
    case packed("dd"):
    case packed("details"):
    case packed("dialog"):
    case packed("div"):
    case packed("dl"):
    case packed("dt"):
    case packed("fieldset"):
    case packed("figure"):
    case packed("footer"):
    case packed("form"):
    case packed("header"):
    case packed("hgroup"):
    case packed("hr"):
    case packed("main"):
    case packed("nav"):
    case packed("ol"):
    case packed("p"):
    case packed("section"):
    case packed("summary"):
    case packed("table"):
    case packed("tbody"):
    case packed("td"):
    case packed("tfoot"):
    case packed("th"):
    case packed("thead"):
    case packed("tr"):
    case packed("ul"):
        return Role::block;
    default:
        return Role::inline_;
    }
}

struct Tag {
    std::string_view name; // as written
    Role role = Role::inline_;
    int level = 0; // a heading's
    bool closing = false;
    // A link's and a picture's attributes, as written (references not yet decoded).
    std::string_view href, title, alt;
    bool hasHref = false;
};

class Builder {
public:
    explicit Builder(std::string_view html) : m_html(html) {}

    HTMLOutline build() {
        // A block for every two lines or so of markup.
        m_outline.blocks.reserve(std::min(m_html.size() / 128, HTMLOutline::kMaximumBlocks));
        while (m_at < m_html.size() && m_outline.blocks.size() < HTMLOutline::kMaximumBlocks) {
            const std::size_t lt = m_html.find('<', m_at);
            appendText(m_html.substr(m_at, lt == std::string_view::npos ? std::string_view::npos : lt - m_at));
            if (lt == std::string_view::npos)
                break;
            m_at = lt;
            markup();
        }
        flush();
        if (m_outline.blocks.size() > HTMLOutline::kMaximumBlocks)
            m_outline.blocks.resize(HTMLOutline::kMaximumBlocks);
        return std::move(m_outline);
    }

private:
    // The markup at the "<" m_at stands on; a "<" that opens nothing is text.
    void markup() {
        const std::string_view rest = m_html.substr(m_at);
        if (rest.starts_with("<!--")) {
            const std::size_t end = m_html.find("-->", m_at + 4);
            m_at = end == std::string_view::npos ? m_html.size() : end + 3;
            return;
        }
        if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
            skipPast('>');
            return;
        }
        const bool closing = rest.size() > 1 && rest[1] == '/';
        const std::size_t nameAt = m_at + (closing ? 2 : 1);
        if (nameAt >= m_html.size() || !isLetter(m_html[nameAt])) {
            appendText("<");
            ++m_at;
            return;
        }
        const Tag tag = readTag(nameAt, closing);
        if (!tag.closing && tag.role == Role::hidden) {
            skipElement(tag.name);
            return;
        }
        element(tag);
    }

    void skipPast(char c) {
        const std::size_t end = m_html.find(c, m_at);
        m_at = end == std::string_view::npos ? m_html.size() : end + 1;
    }

    // Past the element's end tag, or to the input's end.
    void skipElement(std::string_view name) {
        for (std::size_t at = m_html.find("</", m_at); at != std::string_view::npos; at = m_html.find("</", at + 2))
            if (equalsIgnoringCase(m_html.substr(at + 2, name.size()), name)) {
                m_at = at;
                skipPast('>');
                return;
            }
        m_at = m_html.size();
    }

    Tag readTag(std::size_t at, bool closing) {
        Tag tag;
        tag.closing = closing;
        const std::size_t nameAt = at;
        char name[kLongestName];
        std::uint64_t key = 0;
        while (at < m_html.size() && !is(m_html[at], kEndsName)) {
            const char c = lowered(m_html[at]);
            if (at - nameAt < kLongestName)
                name[at - nameAt] = c;
            key = key << 8 | static_cast<unsigned char>(c);
            ++at;
        }
        tag.name = m_html.substr(nameAt, at - nameAt);
        tag.role =
            tag.name.size() <= kLongestName ? roleOf(std::string_view(name, tag.name.size()), key) : Role::inline_;
        if (tag.role == Role::heading)
            tag.level = name[1] - '0';
        // Attributes: a value may be quoted, and a quoted ">" does not end the tag. Only a link's and a picture's
        // words and address are kept.
        const bool keeps = !closing && (tag.role == Role::link || tag.role == Role::image);
        while (at < m_html.size() && m_html[at] != '>') {
            if (isSpace(m_html[at]) || m_html[at] == '/') {
                ++at;
                continue;
            }
            const std::size_t attributeAt = at;
            while (at < m_html.size() && !is(m_html[at], kEndsAttributeName))
                ++at;
            const std::string_view attribute = m_html.substr(attributeAt, at - attributeAt);
            while (at < m_html.size() && isSpace(m_html[at]))
                ++at;
            std::string_view value;
            if (at < m_html.size() && m_html[at] == '=') {
                ++at;
                while (at < m_html.size() && isSpace(m_html[at]))
                    ++at;
                if (at < m_html.size() && (m_html[at] == '"' || m_html[at] == '\'')) {
                    const char quote = m_html[at++];
                    const std::size_t end = m_html.find(quote, at);
                    const std::size_t stop = end == std::string_view::npos ? m_html.size() : end;
                    value = m_html.substr(at, stop - at);
                    at = end == std::string_view::npos ? m_html.size() : end + 1;
                } else {
                    const std::size_t start = at;
                    while (at < m_html.size() && !is(m_html[at], kEndsBareValue))
                        ++at;
                    value = m_html.substr(start, at - start);
                }
            }
            if (!keeps) {
                continue;
            } else if (tag.role == Role::link && equalsIgnoringCase(attribute, "href")) {
                tag.href = value;
                tag.hasHref = true;
            } else if (tag.role == Role::link && equalsIgnoringCase(attribute, "title")) {
                tag.title = value;
            } else if (tag.role == Role::image && equalsIgnoringCase(attribute, "alt")) {
                tag.alt = value;
            }
        }
        m_at = at < m_html.size() ? at + 1 : m_html.size();
        return tag;
    }

    static std::string decoded(std::string_view text) {
        return text.find('&') == std::string_view::npos ? std::string(text) : decodingHTMLEntities(text);
    }

    void element(const Tag& tag) {
        switch (tag.role) {
        case Role::heading:
            flush();
            m_heading = tag.closing ? 0 : tag.level;
            return;
        case Role::link:
            closeLink();
            if (!tag.closing && tag.hasHref)
                m_link = OpenLink{m_text.size() + (m_pendingSpace && !m_text.empty() ? 1 : 0), decoded(tag.href),
                                  decoded(tag.title)};
            return;
        case Role::lineBreak:
            if (m_pre)
                m_text += '\n';
            else
                m_pendingSpace = true;
            return;
        case Role::image: {
            if (tag.closing || tag.alt.empty())
                return;
            const std::string alt = decoded(tag.alt);
            if (alt.empty())
                return;
            if (m_link) { // a linked picture: its words are the link's
                appendText(alt, false);
                return;
            }
            flush();
            m_outline.blocks.push_back({HTMLOutline::Block::Kind::image, 0, collapsed(alt), {}});
            return;
        }
        case Role::block:
        case Role::listItem:
        case Role::quote:
        case Role::pre: {
            flush();
            const int step = tag.closing ? -1 : 1;
            if (tag.role == Role::listItem)
                m_items = std::max(0, m_items + step);
            else if (tag.role == Role::quote)
                m_quotes = std::max(0, m_quotes + step);
            else if (tag.role == Role::pre)
                m_pre = std::max(0, m_pre + step);
            return;
        }
        case Role::inline_:
        case Role::hidden: // its end tag
            return;
        }
    }

    static std::string collapsed(std::string_view text) {
        std::string out;
        bool space = false;
        for (char c : text) {
            if (isSpace(c)) {
                space = !out.empty();
                continue;
            }
            if (space)
                out += ' ';
            out += c;
            space = false;
        }
        return out;
    }

    void appendText(std::string_view raw, bool decode = true) {
        if (raw.empty())
            return;
        if (decode && raw.find('&') != std::string_view::npos) {
            const std::string text = decodingHTMLEntities(raw);
            appendDecoded(text);
        } else {
            appendDecoded(raw);
        }
    }

    // Words go in by runs, single spaces and all; a run of other white space becomes one space before the next word.
    void appendDecoded(std::string_view text) {
        if (m_pre) {
            m_text += text;
            return;
        }
        const char* at = text.data();
        const char* const end = at + text.size();
        while (at < end) {
            if (isSpace(*at)) {
                m_pendingSpace = true;
                ++at;
                continue;
            }
            const char* run = at;
            while (at < end)
                if (!isSpace(*at))
                    ++at;
                else if (*at == ' ' && at + 1 < end && !isSpace(at[1]))
                    at += 2;
                else
                    break;
            if (m_pendingSpace && !m_text.empty())
                m_text += ' ';
            m_pendingSpace = false;
            m_text.append(run, static_cast<std::size_t>(at - run));
        }
    }

    void closeLink() {
        if (!m_link)
            return;
        recordLink();
        m_link.reset();
    }

    void recordLink() {
        std::string words =
            m_link->start < m_text.size() ? collapsed(std::string_view(m_text).substr(m_link->start)) : std::string();
        if (words.empty())
            words = collapsed(m_link->title);
        if (words.empty())
            words = m_link->href;
        if (!words.empty())
            m_links.push_back({std::move(words), m_link->href});
    }

    // Ends the block of text; a link still open goes on into the next block.
    void flush() {
        if (m_link && m_link->start < m_text.size()) {
            recordLink();
            m_link->start = 0;
            m_link->title.clear();
        }
        // The block takes a copy, so the next block's text grows in this one's room.
        std::string_view text = m_text; // collapsed as it came, outside pre
        if (m_pre) {
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.remove_suffix(1);
            while (!text.empty() && text.front() == '\n')
                text.remove_prefix(1);
        }
        if (!text.empty()) {
            using Kind = HTMLOutline::Block::Kind;
            const Kind kind = m_heading  ? Kind::heading
                              : m_pre    ? Kind::preformatted
                              : m_items  ? Kind::listItem
                              : m_quotes ? Kind::quote
                                         : Kind::paragraph;
            m_outline.blocks.push_back({kind, m_heading, std::string(text), std::move(m_links)});
        }
        m_text.clear();
        m_links.clear();
        m_pendingSpace = false;
    }

    struct OpenLink {
        std::size_t start; // in m_text
        std::string href, title;
    };

    std::string_view m_html;
    std::size_t m_at = 0;
    HTMLOutline m_outline;
    std::string m_text;
    bool m_pendingSpace = false;
    std::vector<HTMLOutline::Link> m_links;
    std::optional<OpenLink> m_link;
    int m_heading = 0, m_items = 0, m_quotes = 0, m_pre = 0;
};

} // namespace outline

HTMLOutline HTMLOutline::of(std::string_view html) {
    return outline::Builder(html).build();
}

} // namespace tarvel
