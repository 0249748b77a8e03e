#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// A fetched page's bytes as UTF-8 text. The encoding comes from the answer's charset, else the page's own meta
// charset, else a guess from the bytes; without any, valid UTF-8 is taken as it stands and anything else as
// Latin-1. A named encoding that is unknown falls through to the next source. None for an empty body.
// Thread: any; pure.
std::optional<std::string> decodePageText(std::string_view data, const std::optional<std::string>& httpCharset);

// U+2028 and U+2029 as "\n": each would end a string literal of the page script the text is handed to.
std::string replacingLineSeparators(std::string text);

// The charset a meta element near the start of the page names ("<meta charset=…>" or the http-equiv form).
std::optional<std::string> metaCharset(std::string_view data);

} // namespace tarvel
