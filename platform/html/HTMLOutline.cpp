#include "platform/html/HTMLOutline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/HTMLEntities.h"

namespace tarvel {

namespace outline {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}

// Elements whose content is never shown as the page's text.
bool isHiddenContent(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kNames = {"script", "style",  "template", "noscript", "textarea",
                                                               "title",  "iframe", "noembed",  "noframes"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Elements that begin and end a block of text.
bool isBlock(std::string_view name) {
    static constexpr std::array<std::string_view, 34> kNames = {
        "address", "article", "aside",    "blockquote", "caption", "dd",     "details", "dialog",  "div",
        "dl",      "dt",      "fieldset", "figcaption", "figure",  "footer", "form",    "header",  "hgroup",
        "hr",      "li",      "main",     "nav",        "ol",      "p",      "pre",     "section", "summary",
        "table",   "tbody",   "td",       "tfoot",      "th",      "thead",  "tr"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end() || name == "ul";
}

int headingLevel(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' ? name[1] - '0' : 0;
}

struct Tag {
    std::string name; // lower case
    bool closing = false;
    std::string href, title, alt;
    bool hasHref = false;
};

class Builder {
public:
    explicit Builder(std::string_view html) : m_html(html) {}

    HTMLOutline build() {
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
        if (nameAt >= m_html.size() || !std::isalpha(static_cast<unsigned char>(m_html[nameAt]))) {
            appendText("<");
            ++m_at;
            return;
        }
        Tag tag = readTag(nameAt, closing);
        if (!tag.closing && isHiddenContent(tag.name)) {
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
        while (at < m_html.size() && !isSpace(m_html[at]) && m_html[at] != '>' && m_html[at] != '/')
            tag.name += lowered(m_html[at++]);
        // Attributes: a value may be quoted, and a quoted ">" does not end the tag.
        while (at < m_html.size() && m_html[at] != '>') {
            if (isSpace(m_html[at]) || m_html[at] == '/') {
                ++at;
                continue;
            }
            const std::size_t nameAt = at;
            while (at < m_html.size() && !isSpace(m_html[at]) && m_html[at] != '=' && m_html[at] != '>' &&
                   m_html[at] != '/')
                ++at;
            const std::string_view name = m_html.substr(nameAt, at - nameAt);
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
                    while (at < m_html.size() && !isSpace(m_html[at]) && m_html[at] != '>')
                        ++at;
                    value = m_html.substr(start, at - start);
                }
            }
            // Only a link's and a picture's words and address are read.
            if (tag.name == "a" && equalsIgnoringCase(name, "href")) {
                tag.href = decodingHTMLEntities(value);
                tag.hasHref = true;
            } else if (tag.name == "a" && equalsIgnoringCase(name, "title")) {
                tag.title = decodingHTMLEntities(value);
            } else if (tag.name == "img" && equalsIgnoringCase(name, "alt")) {
                tag.alt = decodingHTMLEntities(value);
            }
        }
        m_at = at < m_html.size() ? at + 1 : m_html.size();
        return tag;
    }

    void element(const Tag& tag) {
        const std::string_view name = tag.name;
        if (const int level = headingLevel(name)) {
            flush();
            m_heading = tag.closing ? 0 : level;
            return;
        }
        if (name == "a") {
            closeLink();
            if (!tag.closing && tag.hasHref)
                m_link = OpenLink{m_text.size() + (m_pendingSpace && !m_text.empty() ? 1 : 0), tag.href, tag.title};
            return;
        }
        if (name == "br") {
            if (m_pre)
                m_text += '\n';
            else
                m_pendingSpace = true;
            return;
        }
        if (name == "img") {
            if (tag.closing || tag.alt.empty())
                return;
            if (m_link) { // a linked picture: its words are the link's
                appendText(tag.alt, false);
                return;
            }
            flush();
            m_outline.blocks.push_back({HTMLOutline::Block::Kind::image, 0, collapsed(tag.alt), {}});
            return;
        }
        if (!isBlock(name))
            return;
        flush();
        const int step = tag.closing ? -1 : 1;
        if (name == "li")
            m_items = std::max(0, m_items + step);
        else if (name == "blockquote")
            m_quotes = std::max(0, m_quotes + step);
        else if (name == "pre")
            m_pre = std::max(0, m_pre + step);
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
        const std::string text =
            decode && raw.find('&') != std::string_view::npos ? decodingHTMLEntities(raw) : std::string(raw);
        if (m_pre) {
            m_text += text;
            return;
        }
        // Runs of words go in whole; a run of white space becomes one space before the next word.
        std::size_t i = 0;
        while (i < text.size()) {
            if (isSpace(text[i])) {
                m_pendingSpace = true;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && !isSpace(text[end]))
                ++end;
            if (m_pendingSpace && !m_text.empty())
                m_text += ' ';
            m_pendingSpace = false;
            m_text.append(text, i, end - i);
            i = end;
        }
    }

    void closeLink() {
        if (!m_link)
            return;
        recordLink();
        m_link.reset();
    }

    void recordLink() {
        std::string words = m_link->start < m_text.size() ? collapsed(m_text.substr(m_link->start)) : std::string();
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
        std::string text = std::move(m_text); // collapsed as it came, outside pre
        if (m_pre) {
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            while (!text.empty() && text.front() == '\n')
                text.erase(0, 1);
        }
        if (!text.empty()) {
            using Kind = HTMLOutline::Block::Kind;
            const Kind kind = m_heading  ? Kind::heading
                              : m_pre    ? Kind::preformatted
                              : m_items  ? Kind::listItem
                              : m_quotes ? Kind::quote
                                         : Kind::paragraph;
            m_outline.blocks.push_back({kind, m_heading, std::move(text), std::move(m_links)});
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
