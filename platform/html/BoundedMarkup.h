#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// The markup as the tokens a browser's tokenizer reads in it, written out again so that any HTML5 parser reads those
// same tokens and no more, however deep or wide the input: comments and bogus comments go, text and raw text keep
// their bytes with every "<" escaped, each tag is written from its name and its first kBoundedAttributes distinct
// attributes (values in double quotes), and a start tag that would open more than kBoundedDepth elements goes. The
// tree an HTML5 parser builds costs it time by the depth of its open elements and by the square of a tag's
// attributes, so this bounds that work by the input's length. Thread: any (pure function).
// With `cuts`, it also receives places in the result, one about every kBoundedPiece bytes, where no element is open:
// the pieces between may be parsed one at a time, so that a parser's tree of a huge page is never whole in memory.
std::string boundedMarkup(std::string_view html, std::vector<std::size_t>* cuts = nullptr);

// Where the tag whose name (or, past its name, whose attributes) starts at `at` ends, as a tokenizer reads it: the
// index of its ">", which a quoted value may hold, or the size of `html` when the input ends inside it.
std::size_t tagEnd(std::string_view html, std::size_t at);

inline constexpr std::size_t kBoundedAttributes = 128;        // more than any element of a real page carries
inline constexpr std::size_t kBoundedDepth = 512;             // where a browser stops nesting, too
inline constexpr std::size_t kBoundedPiece = 2 * 1024 * 1024; // a parser's tree takes some twenty times its text

} // namespace tarvel
