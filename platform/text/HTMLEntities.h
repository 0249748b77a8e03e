#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text/StringHash.h"

// Character references and comments in article HTML, without an HTML parser. Anything not recognised stays exactly
// as written. Thread: any; the named-reference table is built once, on first use, and only read afterwards.
namespace tarvel {

using HTMLNamedCharacterReferences = std::unordered_map<std::string, char32_t, platform::StringHash, std::equal_to<>>;

// Name (no "&", no ";", letter case significant) to its one code point: the standard's single-code-point names,
// 2,031 of them, with a few older code points kept (angst, ohm, epsi, race and others).
const HTMLNamedCharacterReferences& htmlNamedCharacterReferences();

// One reference such as "&amp;", "&#38;" or "&#x26;" as the character it stands for, or the input unchanged. "&#0;"
// gives U+FFFD: a NUL would cut the text short in every C string it passes through.
std::string decodingHTMLEntityReference(std::string_view reference);
// Every "&...;" of the text decoded, in one pass; decoded text is not scanned again.
std::string decodingHTMLEntities(std::string_view text);
// The code point as UTF-8 at the end of `out`; the caller gives a scalar value (no surrogate).
void appendUTF8(std::string& out, char32_t c);
// The HTML without its complete "<!--" ... "-->" comments ("<!-->" included); an unterminated one stays.
std::string removingHTMLComments(std::string_view html);

} // namespace tarvel
