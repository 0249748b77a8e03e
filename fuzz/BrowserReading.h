#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::fuzz {

// A tag as a browser's tokenizer reads it: names lower-cased and each NUL as U+FFFD, attribute values with their
// character references decoded, every attribute kept (a browser keeps only the first of a name).
struct BrowserTag {
    std::string name;
    bool isEnd = false;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The tags of `html` read the way the HTML standard tokenizes: in HTML content, where title and textarea hold
// escapable text, style, xmp, iframe, noembed, noframes and noscript raw text, script its script and plaintext the
// rest; or as inside SVG and MathML, where none does and "<![CDATA[" opens a section. Written apart from the
// sanitiser, so that the two can be held against each other.
std::vector<BrowserTag> browserTags(std::string_view html, bool foreign);

// What a browser would run in `output`, read either way: an on* or srcdoc attribute, a javascript:, vbscript: or
// data:text/html address (among an animation's values too), a script element, or an iframe, object or embed the
// input does not hold itself, as a browser reads it (either way, or with its CDATA sections unwrapped as a feed
// delivers them) or written out as a tag anywhere in its text: the sanitiser must never make one. Nothing when there
// is none.
std::optional<std::string> activeMarkup(std::string_view output, std::string_view input);

} // namespace tarvel::fuzz
