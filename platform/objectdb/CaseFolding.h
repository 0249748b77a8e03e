#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace tarvel::platform {

// Full Unicode case folding of UTF-8 text ("ÄPFEL" and "äpfel" fold alike, "ß" folds to "ss"); invalid bytes are kept
// as they are. Thread: any.
std::string foldedCase(std::string_view text);

// Adds tarvel_contains_folded(text, foldedNeedle) to a connection: whether the folded text holds the needle, which
// the caller folded once (packed text is unpacked first). Null text holds nothing; an empty needle is in every text.
bool registerCaseFolding(sqlite3* db);

} // namespace tarvel::platform
