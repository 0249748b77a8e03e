#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// What an article's markup says to someone who cannot see the page: its blocks in reading order (headings with
// their level, paragraphs, list items, quotes, preformatted text, images by their alt text), each with the links it
// holds. White space collapses as a browser shows it (kept inside pre), character references are decoded, and what
// a page never shows as text (scripts, styles, comments, templates) is left out. Tolerant of broken markup like the
// rest of this folder: an unclosed element ends with the input. Thread: any (pure).
struct HTMLOutline {
    struct Link {
        std::string text; // the link's words, else its title, else its address
        std::string href; // as written, decoded
        bool operator==(const Link&) const = default;
    };
    struct Block {
        enum class Kind { heading, paragraph, listItem, quote, preformatted, image };
        Kind kind = Kind::paragraph;
        int level = 0; // a heading's 1 to 6
        std::string text;
        std::vector<Link> links;
        bool operator==(const Block&) const = default;
    };
    std::vector<Block> blocks;

    // A page larger than a screen reader could walk keeps its first blocks.
    static constexpr std::size_t kMaximumBlocks = 5000;

    static HTMLOutline of(std::string_view html);
};

} // namespace tarvel
