#pragma once

#include <string>
#include <string_view>

namespace tarvel {

// The markup without what would run in the article web view, whose page has native message handlers: event-handler
// attributes (on*), javascript:, vbscript: and non-image data: addresses in href, src, action and formaction, and
// script elements. It tokenizes the way a browser does (quoted attribute values may hold ">", comments end at
// "-->", "--!>" or an abrupt "<!-->"), so a stray ">" or a reference that swallowed a tag cannot smuggle anything
// past it. The "<" inside raw-text elements (textarea, title, xmp, iframe, ...) and of "<![CDATA[" is escaped, so
// such text never turns into tags in any parsing context. Everything else stays byte for byte.
// Thread: any (pure function).
std::string removingActiveMarkup(std::string_view html);

} // namespace tarvel
