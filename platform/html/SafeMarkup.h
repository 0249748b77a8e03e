#pragma once

#include <string>
#include <string_view>

namespace tarvel {

// The markup without what would run in the article web view, whose page has native message handlers: event-handler
// attributes (on*), javascript:, vbscript: and non-image data: addresses in href (SVG's xlink:href too), src, action,
// formaction and an object's data, whatever spaces and controls precede them, such addresses among an SVG
// animation's values, to, from and by, frames' srcdoc documents, and script elements. It tokenizes the way a
// browser does (a NUL in a name is U+FFFD and written so, quoted attribute values may hold ">", comments end at
// "-->", "--!>" or an abrupt "<!-->"), so a stray ">" or a reference that swallowed a tag cannot smuggle anything
// past it. The "<" inside raw-text elements (textarea, title, xmp, iframe, ...) and of "<![CDATA[" is escaped, so
// such text never turns into tags in any parsing context. Everything else stays byte for byte.
// Thread: any (pure function).
std::string removingActiveMarkup(std::string_view html);
// As removingActiveMarkup, and without the start and end tags of object, embed, form, meta, base and link: plugins,
// form posts, refreshes, base addresses and style sheets from elsewhere. What an object or form holds stays.
std::string removingActiveAndEmbeddingMarkup(std::string_view html);

} // namespace tarvel
