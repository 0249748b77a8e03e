#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The markup without what would run in the article web view, whose page has native message handlers, written anew from
// the elements and attributes an HTML5 parser reads in it (as the content of a page's body): no byte of the input is
// copied, so nothing it held can join into a name that was never checked. Gone are script and noscript elements,
// comments, base elements and refreshing meta elements; event-handler attributes (on*) and srcdoc; javascript:,
// vbscript: and non-image data: addresses, their references decoded first, in href (SVG's xlink:href too), src, srcset,
// poster, action, formaction and an object's data, among an SVG animation's values, to, from and by, and an animation
// of a handler; SVG documents as data: in frames, objects and embeds; names of characters no page means. Every value is
// written in double quotes and escaped, text escaped, raw text (style, xmp) as it is but for "<", so that it never
// turns into tags in any reading.
// Thread: any (pure function).
std::string removingActiveMarkup(std::string_view html);
// As removingActiveMarkup, and without the tags of object, embed, form, meta and link: plugins, form posts and style
// sheets from elsewhere. What an object or form holds stays.
std::string removingActiveAndEmbeddingMarkup(std::string_view html);

// The two readings those choose between, for the checks that compare them (`shown`: as the article view cleans).
// Quickly: markup whose tree this follows the parser in building (as its tags nest, with the closings, table parts and
// reopened formatting the parser adds in their plainer forms), tokenized by the same rules and written through the same
// writer, and nothing for any other. By parsing: the parser's tree, which serves every markup.
std::optional<std::string> removingActiveMarkupQuickly(std::string_view html, bool shown);
std::string removingActiveMarkupByParsing(std::string_view html, bool shown);

} // namespace tarvel
