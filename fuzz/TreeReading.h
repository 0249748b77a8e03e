#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel::fuzz {

// What would run in `output` once an HTML5 parser builds its tree, read as the content of a body's element, of an
// SVG element and of a MathML element: a script element; an on* or srcdoc attribute; an address in href (any
// prefix), src, srcset, poster, action, formaction or data that decodes to javascript:, vbscript: or data:text/html;
// such an address among an SVG animation's values, to, from or by, item by item, or an animation of a handler; an
// SVG document as the data: address of a frame, object or embed; a refreshing meta or a base element. The parser
// reads the output afresh and this walks its tree with checks of its own, apart from the sanitiser's.
// Nothing when there is none.
std::optional<std::string> activeInTree(std::string_view output);

} // namespace tarvel::fuzz
