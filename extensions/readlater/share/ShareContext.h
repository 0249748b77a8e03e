#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "extensions/readlater/ExtensionContext.h"

namespace tarvel::ext {

// Text from another program (standard input, the clipboard) past this many bytes is refused rather than held: a link
// is far shorter, and a stray file piped in must not fill the memory.
inline constexpr std::size_t kMaximumShareInputBytes = 64 * 1024;

// The request of one run of the share target, one item: each argument an attachment (a URL attachment when it parses
// as an address with a scheme, else a text one), "-" the text on standard input, and with no argument at all the
// clipboard's text. The writer then takes the last URL, else the last text. Thread: main, where the clipboard and the
// standard input answer.
std::shared_ptr<ExtensionContext> makeShareContext(const std::vector<std::string>& arguments);

// A text attachment read from the descriptor (left open) on the main loop at the first load: UTF-8, white space and
// line breaks trimmed at both ends, since a piped or copied link often ends in one. More than
// kMaximumShareInputBytes, text that is not UTF-8, or a failed read gives nothing.
std::shared_ptr<ItemProvider> fileTextAttachment(int descriptor);
// A text attachment of the clipboard's plain text, read and bounded as fileTextAttachment reads.
std::shared_ptr<ItemProvider> clipboardTextAttachment();

} // namespace tarvel::ext
