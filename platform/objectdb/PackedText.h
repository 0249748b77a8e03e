#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace tarvel::platform {

// Long texts of a packed column (an article's HTML and plain text) are stored as a compressed blob; shorter ones, and
// any a compression would not shrink, stay text. A blob in any column reads back as the text it packs, so a column
// written before it was packed reads as it did. Thread: any.
inline constexpr std::size_t kShortestPackedText = 128;

// The blob to store for a text, or none when the text is stored as it is. Packed `against` a text (an article's
// HTML for its plain text), it holds what it repeats of that text as references to it, and reads back only with it.
std::optional<std::string> packedText(std::string_view text, std::string_view against = {});
// The text a stored blob holds; a blob that is not one of ours reads as its bytes, a damaged one (or one packed
// against another text than `against`) as no text.
std::string unpackedText(std::string_view blob, std::string_view against = {});

// Adds tarvel_packed(value[, against]) (a text's stored form, as a write would store it) and
// tarvel_unpacked(value[, against]) (a stored value as text) to a connection.
bool registerPackedText(sqlite3* db);

} // namespace tarvel::platform
