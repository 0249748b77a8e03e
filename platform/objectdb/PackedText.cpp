/*
 * Compresses long text values with zstd and restores them, both for C++ callers and for SQL
 * statements through functions registered on a connection. The SQL wrappers choose by storage
 * class: text is offered for packing, a blob for unpacking, and other values pass through
 * unchanged, so one column can hold plain and packed rows side by side. A text may be packed
 * against a second text, which is not stored with it, so reading needs the same bytes again.
 */
#include "platform/objectdb/PackedText.h"

#include <memory>

#include <sqlite3.h>
#include <zstd.h>

#include "platform/support/Log.h"

namespace tarvel::platform {

namespace {

// Fast to write and still most of what a slower level saves on 1-3 KB of markup; reading is equally quick at any level.
constexpr int kLevel = 3;
// A frame that claims more than this is damaged: no article comes near it.
constexpr unsigned long long kLongestUnpacked = 256ull << 20;

// One deleter serves both context kinds; the per-thread contexts below are freed through it when
// their thread ends.
struct ContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Before the frame of a text packed against another: a frame's first byte is never this.
constexpr char kAgainstMark = '\x01';

// Tests for the four bytes that open a zstd frame; the length check comes first so that shorter
// values are never indexed past their end.
bool isFrame(std::string_view blob) {
    return blob.size() >= 4 && static_cast<unsigned char>(blob[0]) == 0x28 &&
           static_cast<unsigned char>(blob[1]) == 0xb5 && static_cast<unsigned char>(blob[2]) == 0x2f &&
           static_cast<unsigned char>(blob[3]) == 0xfd;
}

// A text argument's bytes; none for null, a blob's bytes as they are.
std::string_view argumentText(sqlite3_value* argument) {
    if (sqlite3_value_type(argument) == SQLITE_NULL)
        return {};
    // The pointer is fetched before the length below, because asking for text may convert the
    // value and change its byte count.
    const auto* bytes = static_cast<const char*>(sqlite3_value_type(argument) == SQLITE_BLOB
                                                     ? sqlite3_value_blob(argument)
                                                     : static_cast<const void*>(sqlite3_value_text(argument)));
    return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argument))};
}

// A null stays null, and a blob, such as an already packed value, is not packed a second time.
void packFunction(sqlite3_context* context, int count, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, arguments[0]);
        return;
    }
    const std::string_view value = argumentText(arguments[0]);
    // A null second argument reads as empty, so the text is packed on its own. When packing does
    // not pay, the original text is stored and its type tells the reader so.
    if (auto packed = packedText(value, count > 1 ? argumentText(arguments[1]) : std::string_view()))
        sqlite3_result_blob64(context, packed->data(), packed->size(), SQLITE_TRANSIENT);
    else
        sqlite3_result_value(context, arguments[0]);
}

void unpackFunction(sqlite3_context* context, int count, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) != SQLITE_BLOB) {
        sqlite3_result_value(context, arguments[0]);
        return;
    }
    const std::string text =
        unpackedText(argumentText(arguments[0]), count > 1 ? argumentText(arguments[1]) : std::string_view());
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

std::optional<std::string> packedText(std::string_view text, std::string_view against) {
    if (text.size() < kShortestPackedText)
        return std::nullopt;
    thread_local std::unique_ptr<ZSTD_CCtx, ContextDeleter> context(ZSTD_createCCtx());
    if (!context)
        return std::nullopt;
    const std::size_t mark = against.empty() ? 0 : 1;
    // Sized for zstd's worst case, so the frame always fits after the optional mark byte.
    std::string packed(mark + ZSTD_compressBound(text.size()), '\0');
    // The context is reused by later calls on this thread; without the reset, the checksum flag of
    // one call would carry over to the next.
    ZSTD_CCtx_reset(context.get(), ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kLevel);
    if (mark) {
        // For this frame only. Read with another text a frame would unpack to other words without a complaint: its
        // checksum tells.
        ZSTD_CCtx_refPrefix(context.get(), against.data(), against.size());
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    }
    const std::size_t size =
        ZSTD_compress2(context.get(), packed.data() + mark, packed.size() - mark, text.data(), text.size());
    // The mark counts towards the size: a 3000-byte text whose frame takes 2999 bytes totals 3000,
    // saves nothing and stays plain.
    if (ZSTD_isError(size) || mark + size >= text.size())
        return std::nullopt;
    if (mark)
        packed[0] = kAgainstMark;
    packed.resize(mark + size);
    return packed;
}

std::string unpackedText(std::string_view blob, std::string_view against) {
    // The mark counts only with a frame right behind it; a blob matching neither form is returned
    // byte for byte.
    const bool packedAgainst = !blob.empty() && blob[0] == kAgainstMark && isFrame(blob.substr(1));
    if (packedAgainst)
        blob.remove_prefix(1);
    else if (!isFrame(blob))
        return std::string(blob);
    // The frame states its unpacked size, which is checked before that much memory is allocated.
    const unsigned long long size = ZSTD_getFrameContentSize(blob.data(), blob.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kLongestUnpacked) {
        logLine("Database: a packed text is damaged");
        return {};
    }
    thread_local std::unique_ptr<ZSTD_DCtx, ContextDeleter> context(ZSTD_createDCtx());
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t read = 0;
    if (context) {
        ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_and_parameters);
        if (packedAgainst)
            ZSTD_DCtx_refPrefix(context.get(), against.data(), against.size());
        read = ZSTD_decompressDCtx(context.get(), text.data(), text.size(), blob.data(), blob.size());
    }
    // A wrong `against` text fails the checksum and ends here too, giving an empty string instead
    // of wrong words.
    if (!context || ZSTD_isError(read) || read != text.size()) {
        logLine("Database: a packed text is damaged");
        return {};
    }
    return text;
}

bool registerPackedText(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // SQLite registers a function per argument count and per connection, so each connection using
    // these names needs this call.
    for (int arguments : {1, 2}) {
        if (sqlite3_create_function_v2(db, "tarvel_packed", arguments, flags, nullptr, packFunction, nullptr, nullptr,
                                       nullptr) != SQLITE_OK ||
            sqlite3_create_function_v2(db, "tarvel_unpacked", arguments, flags, nullptr, unpackFunction, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

} // namespace tarvel::platform
