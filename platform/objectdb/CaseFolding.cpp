/*
 * Folds UTF-8 text for caseless search, both for C++ callers and inside SQL. foldInto does the
 * work for both: ASCII goes through a byte loop, other text through ICU. The SQL function folds
 * only its first argument, so a needle must have gone through foldedCase before: "Apfel" as it
 * stands is never found, "apfel" is.
 */
#include "platform/objectdb/CaseFolding.h"

#include <algorithm>

#include <sqlite3.h>
#include <unicode/ucasemap.h>

#include "platform/objectdb/PackedText.h"

namespace tarvel::platform {

namespace {

bool isAscii(std::string_view text) {
    // Where char is signed, the byte 0xC3 would be -61 and pass as ASCII without the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

const UCaseMap* caseMap() {
    // Read-only after creation, so one map serves every thread.
    static const UCaseMap* map = [] {
        // Runs once: a failed open leaves null for good, and foldInto then keeps non-ASCII text
        // unfolded.
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* made = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return map;
}

void foldInto(std::string_view text, std::string& out) {
    if (isAscii(text)) { // most article text: no need to go through ICU
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return;
    }
    if (!caseMap()) {
        out.assign(text);
        return;
    }
    // Five "ΐ" take 10 bytes and fold to 30: the first try has room for 26, overflows and reports
    // the 30 that the second one needs.
    out.resize(text.size() + 16);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucasemap_utf8FoldCase(caseMap(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) { // folding may grow the text ("ß" to "ss")
        out.resize(static_cast<std::size_t>(length));
        // ICU does nothing when it is handed a status that already holds an error.
        status = U_ZERO_ERROR;
        length = ucasemap_utf8FoldCase(caseMap(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                       static_cast<int32_t>(text.size()), &status);
    }
    if (U_FAILURE(status)) {
        out.assign(text);
        return;
    }
    out.resize(static_cast<std::size_t>(length));
}

void containsFolded(sqlite3_context* context, int, sqlite3_value** arguments) {
    // 0 instead of NULL, so that NOT around the call still matches a row without text.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    thread_local std::string unpacked;
    std::string_view haystack;
    if (sqlite3_value_type(arguments[0]) == SQLITE_BLOB) {
        const auto* blob = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
        unpacked = unpackedText({blob ? blob : "", static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))});
        haystack = unpacked;
    } else {
        // The text is asked for before its byte count, since a conversion to UTF-8 can change the
        // length.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
        haystack = {text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))};
    }
    const auto* raw = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    const std::string_view needle(raw ? raw : "", static_cast<std::size_t>(sqlite3_value_bytes(arguments[1])));
    thread_local std::string folded;
    foldInto(haystack, folded);
    sqlite3_result_int(context, folded.find(needle) != std::string::npos ? 1 : 0);
}

} // namespace

std::string foldedCase(std::string_view text) {
    std::string out;
    foldInto(text, out);
    return out;
}

bool registerCaseFolding(sqlite3* db) {
    // With the count fixed at 2, SQLite refuses other calls, so containsFolded can rely on both
    // arguments.
    return sqlite3_create_function_v2(db, "tarvel_contains_folded", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr, containsFolded,
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace tarvel::platform
