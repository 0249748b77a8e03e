#include "platform/cloud/EmbeddedBackend.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/cloud/BackendPages.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/support/Log.h"

namespace tarvel::cloud {

namespace {

using json = nlohmann::json;

// A busy file is waited for this long per attempt, then the transaction is tried again from its start.
constexpr int kBusyTimeoutMilliseconds = 30000;
constexpr int kBusyAttempts = 4;

std::uint64_t randomBits() {
    std::uint64_t value = 0;
    while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    }
    return value;
}

std::string randomHex(std::size_t bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    while (out.size() < bytes * 2) {
        std::uint64_t bits = randomBits();
        for (int i = 0; i < 16 && out.size() < bytes * 2; ++i, bits >>= 4)
            out.push_back(kDigits[bits & 0xf]);
    }
    return out;
}

bool isUserRecordName(std::string_view name) {
    return name.size() == 33 && name.front() == '_' && std::all_of(name.begin() + 1, name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string text(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

void bindText(sqlite3_stmt* statement, int index, std::string_view value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

// For a text that stays in place until the statement's use ends (see Use).
void bindStaticText(sqlite3_stmt* statement, int index, std::string_view value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
}

void bindInteger(sqlite3_stmt* statement, int index, std::uint64_t value) {
    sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(value));
}

bool isBusyCode(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

CloudError sqliteError(sqlite3* db, int rc, std::string_view step) {
    std::string description =
        "record store: " + std::string(step) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (isBusyCode(rc)) {
        CloudError error = CloudError::retryAfter(CloudErrorCode::zoneBusy, 1);
        error.description = std::move(description);
        return error;
    }
    CloudError error = CloudError::make(CloudErrorCode::internalError, std::move(description));
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        error.userInfo.emplace(std::string(kStoreDamagedKey), FieldValue(std::int64_t{1}));
    return error;
}

// Resets a cached statement when its use ends, so the next use starts clean and no read stays open.
class Use final {
public:
    explicit Use(sqlite3_stmt* statement) : m_statement(statement) {}
    ~Use() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return m_statement; }

private:
    sqlite3_stmt* m_statement;
};

struct ZoneRow {
    std::uint64_t epoch = 0;
    std::uint64_t sequence = 0;
    std::uint64_t pruned = 0;
};

std::string changeTag(const ZoneRow& zone) {
    // Every saved record takes one: written without a stream.
    char digits[48];
    char* end = std::to_chars(digits, digits + 16, zone.epoch & 0xffffff, 16).ptr;
    *end++ = '-';
    end = std::to_chars(end, digits + sizeof digits, zone.sequence).ptr;
    return std::string(digits, end);
}

// The length of the well-formed UTF-8 character at `at`, 0 when the bytes there are not one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else
        return 0;
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

// The ASCII bytes a JSON string holds as they are, as a table: every byte of every saved text is looked up.
constexpr std::array<bool, 256> kPlainJSON = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

bool isPlainJSON(unsigned char c) {
    return kPlainJSON[c];
}

// A JSON string; bytes that are not UTF-8 become U+FFFD, so a bad text never fails a save.
void appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        // Runs of plain ASCII, most of every text, go in whole.
        std::size_t plain = i;
        while (plain < text.size() && isPlainJSON(static_cast<unsigned char>(text[plain])))
            ++plain;
        if (plain > i) {
            out.append(text.data() + i, plain - i);
            i = plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
        } else if (c < 0x20) {
            out.append("\\u00").push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
            ++i;
        } else if (const std::size_t length = utf8Length(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    out.push_back('"');
}

// The typed form exactly as encodeFields writes it, read without a general parser (the change feed and queries read
// every stored record). Anything else it declines, and the general reader decides.
class WrittenFormReader final {
public:
    explicit WrittenFormReader(std::string_view text) : m_text(text) {}

    // With `keys`, the values of other keys are checked but not kept.
    std::optional<std::map<std::string, FieldValue, std::less<>>> read(const std::vector<std::string>* keys = nullptr) {
        std::map<std::string, FieldValue, std::less<>> fields;
        if (!eat('{'))
            return std::nullopt;
        if (!eat('}')) {
            do {
                m_keep = true;
                std::string key;
                std::string tag;
                if (!string(key) || !eat(':') || !eat('{') || !string(tag) || !eat(':'))
                    return std::nullopt;
                m_keep = !keys || std::find(keys->begin(), keys->end(), key) != keys->end();
                auto value = this->value(tag);
                if (!value || !eat('}'))
                    return std::nullopt;
                if (m_keep)
                    fields.insert_or_assign(std::move(key), std::move(*value));
            } while (eat(','));
            if (!eat('}'))
                return std::nullopt;
        }
        if (m_at != m_text.size())
            return std::nullopt;
        return fields;
    }

private:
    bool eat(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Strings without escapes, in well-formed UTF-8.
    bool string(std::string& out) {
        if (!eat('"'))
            return false;
        const std::size_t start = m_at;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                if (m_keep)
                    out.assign(m_text.substr(start, m_at - start));
                ++m_at;
                return true;
            }
            if (c == '\\' || c < 0x20)
                return false;
            if (c < 0x80)
                ++m_at;
            else if (const std::size_t length = utf8Length(m_text, m_at); length > 0)
                m_at += length;
            else
                return false;
        }
        return false;
    }

    // A JSON number's span: -?digits(.digits)?([eE][+-]?digits)?
    std::optional<std::string_view> number(bool& integral) {
        const std::size_t start = m_at;
        auto digits = [&] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at > from;
        };
        eat('-');
        if (!digits())
            return std::nullopt;
        integral = true;
        if (eat('.')) {
            integral = false;
            if (!digits())
                return std::nullopt;
        }
        if (eat('e') || eat('E')) {
            integral = false;
            if (!eat('+'))
                eat('-');
            if (!digits())
                return std::nullopt;
        }
        return m_text.substr(start, m_at - start);
    }

    std::optional<FieldValue> value(std::string_view tag) {
        if (tag == "s") {
            std::string text;
            if (!string(text))
                return std::nullopt;
            return FieldValue(std::move(text));
        }
        if (tag == "i" || tag == "d") {
            bool integral = false;
            auto span = number(integral);
            if (!span)
                return std::nullopt;
            if (tag == "i") {
                std::int64_t integer = 0;
                const auto [end, error] = std::from_chars(span->data(), span->data() + span->size(), integer);
                if (!integral || error != std::errc() || end != span->data() + span->size())
                    return std::nullopt;
                return FieldValue(integer);
            }
            double real = 0;
            const auto [end, error] = std::from_chars(span->data(), span->data() + span->size(), real);
            if (error != std::errc() || end != span->data() + span->size())
                return std::nullopt;
            return FieldValue(real);
        }
        if (tag == "l") {
            std::vector<std::string> list;
            if (!eat('['))
                return std::nullopt;
            if (!eat(']')) {
                do {
                    std::string element;
                    if (!string(element))
                        return std::nullopt;
                    if (m_keep)
                        list.push_back(std::move(element));
                } while (eat(','));
                if (!eat(']'))
                    return std::nullopt;
            }
            return FieldValue(std::move(list));
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    bool m_keep = true; // the value being read is kept
};

// Reads the typed form straight into fields, without building a document: {"key": {"s": "text"}}, "i" an integer,
// "d" a number, "l" a list of texts. A value of any other form is skipped; text that is not a JSON object gives no
// fields.
class FieldsReader final : public nlohmann::json_sax<json> {
public:
    std::map<std::string, FieldValue, std::less<>> fields;
    bool broken = false;

    bool null() override { return other(); }
    bool boolean(bool) override { return other(); }
    bool number_integer(number_integer_t value) override { return number(value, static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(INT64_MAX))
            return number(std::nullopt, static_cast<double>(value));
        return number(static_cast<std::int64_t>(value), static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t&) override { return number(std::nullopt, value); }
    bool string(string_t& value) override {
        if (m_depth == 2 && m_tag == "s" && !m_seen) {
            m_value = std::move(value);
            m_seen = true;
        } else if (!(m_depth == 3 && m_tag == "l"))
            return other();
        else
            m_list.push_back(std::move(value));
        return true;
    }
    bool binary(binary_t&) override { return other(); }
    bool start_object(std::size_t) override {
        ++m_depth;
        if (m_depth == 2) {
            m_valid = true;
            m_seen = false;
            m_tag.clear();
        } else if (m_depth > 2)
            m_valid = false;
        return true;
    }
    bool end_object() override {
        if (m_depth == 2 && m_valid && m_seen)
            fields.insert_or_assign(m_key, std::move(m_value));
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override {
        ++m_depth;
        if (m_depth == 1)
            broken = true; // a list where the object of fields belongs
        else if (m_depth == 3 && m_tag == "l" && !m_seen)
            m_list.clear();
        else
            m_valid = false;
        return true;
    }
    bool end_array() override {
        if (m_depth == 3 && m_tag == "l" && !m_seen) {
            m_value = std::move(m_list);
            m_list = {};
            m_seen = true;
        }
        --m_depth;
        return true;
    }
    bool key(string_t& value) override {
        if (m_depth == 1)
            m_key = std::move(value);
        else if (m_depth == 2) {
            if (!m_tag.empty())
                m_valid = false; // one tag per value
            m_tag = std::move(value);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        broken = true;
        return false;
    }

private:
    bool other() {
        if (m_depth == 0)
            broken = true;
        m_valid = false;
        return true;
    }
    bool number(std::optional<std::int64_t> integer, double real) {
        if (m_depth == 2 && !m_seen && m_tag == "i" && integer)
            m_value = *integer;
        else if (m_depth == 2 && !m_seen && m_tag == "d")
            m_value = real;
        else
            return other();
        m_seen = true;
        return true;
    }

    int m_depth = 0;
    std::string m_key;
    std::string m_tag;
    FieldValue m_value;
    std::vector<std::string> m_list;
    bool m_valid = false; // the current value has kept to the typed form so far
    bool m_seen = false;  // the current value has had its one scalar or list
};

} // namespace

std::string encodeFields(const Record& record) {
    // Sized once for the usual text: the keys, the values and each field's dozen bytes of punctuation.
    std::size_t size = 2;
    for (const auto& [key, value] : record.fields()) {
        size += key.size() + 16;
        if (const auto* text = std::get_if<std::string>(&value))
            size += text->size();
        else if (const auto* list = std::get_if<std::vector<std::string>>(&value))
            for (const auto& element : *list)
                size += element.size() + 3;
    }
    std::string out;
    out.reserve(size);
    out.push_back('{');
    for (const auto& [key, value] : record.fields()) {
        if (out.size() > 1)
            out.push_back(',');
        appendString(out, key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            out.append(":{\"s\":");
            appendString(out, *text);
        } else if (const auto* integer = std::get_if<std::int64_t>(&value))
            out.append(":{\"i\":").append(std::to_string(*integer));
        else if (const auto* real = std::get_if<double>(&value)) {
            out.append(":{\"d\":");
            if (std::isfinite(*real)) {
                char digits[32];
                const auto written = std::to_chars(digits, digits + sizeof digits, *real); // shortest exact form
                out.append(digits, written.ptr);
            } else
                out.append("null"); // JSON has no infinities: the field reads back as absent
        } else {
            out.append(":{\"l\":[");
            bool first = true;
            for (const auto& element : std::get<std::vector<std::string>>(value)) {
                if (!first)
                    out.push_back(',');
                first = false;
                appendString(out, element);
            }
            out.push_back(']');
        }
        out.push_back('}');
    }
    out.push_back('}');
    return out;
}

std::map<std::string, FieldValue, std::less<>> decodeFields(std::string_view text) {
    if (auto fields = WrittenFormReader(text).read())
        return std::move(*fields);
    FieldsReader reader;
    const bool parsed = json::sax_parse(text, &reader);
    if (!parsed || reader.broken)
        return {};
    return std::move(reader.fields);
}

namespace {

// decodeFields, then onlyKeys, without building the stored form's other values.
// Without `keys`, every field.
std::map<std::string, FieldValue, std::less<>> decodeKeys(std::string_view text, const std::vector<std::string>* keys) {
    if (!keys)
        return decodeFields(text);
    if (auto fields = WrittenFormReader(text).read(keys))
        return std::move(*fields);
    std::map<std::string, FieldValue, std::less<>> kept;
    for (auto& field : decodeFields(text))
        if (std::find(keys->begin(), keys->end(), field.first) != keys->end())
            kept.insert(std::move(field));
    return kept;
}

std::string_view textView(sqlite3_stmt* statement, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string_view();
}

} // namespace

struct EmbeddedBackend::Connection {
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements;
    // The order of a sorted query's matches at its snapshot, so that its cursors' later pages read their records by
    // name instead of sorting every match again; the last few queries' are kept.
    struct SortedMatches {
        std::string zone;
        std::uint64_t epoch = 0;
        std::uint64_t snapshot = 0;
        std::vector<std::pair<std::optional<double>, std::string>> order; // sort key and name
    };
    static constexpr std::size_t kSortedMatchesKept = 8;
    std::map<std::string, SortedMatches, std::less<>> sortedMatches;
    std::deque<std::string> sortedMatchesMade; // oldest first

    ~Connection() {
        for (auto& [sql, statement] : statements)
            sqlite3_finalize(statement);
        if (db)
            sqlite3_close_v2(db);
    }

    CloudResult<sqlite3_stmt*> prepare(std::string_view sql) {
        if (auto found = statements.find(sql); found != statements.end())
            return found->second;
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &statement, nullptr);
        if (rc != SQLITE_OK)
            return cloudFail(sqliteError(db, rc, "prepare"));
        statements.emplace(std::string(sql), statement);
        return statement;
    }

    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Runs the body in a transaction (IMMEDIATE for writes, so two writers queue at BEGIN instead of failing at
    // their first write), trying again from the start while the file stays busy past the time-out.
    template <typename T, typename Body> CloudResult<T> transaction(bool write, Body body) {
        for (int attempt = 1;; ++attempt) {
            const bool last = attempt == kBusyAttempts;
            int rc = exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
            if (rc != SQLITE_OK) {
                if (isBusyCode(rc) && !last)
                    continue;
                return cloudFail(sqliteError(db, rc, "begin"));
            }
            CloudResult<T> result = body();
            if (!result) {
                exec("ROLLBACK");
                if (result.error().is(CloudErrorCode::zoneBusy) && !last)
                    continue;
                return result;
            }
            rc = exec("COMMIT");
            if (rc != SQLITE_OK) {
                const CloudError error = sqliteError(db, rc, "commit");
                exec("ROLLBACK");
                if (isBusyCode(rc) && !last)
                    continue;
                return cloudFail(error);
            }
            return result;
        }
    }

    CloudResult<std::optional<ZoneRow>> zone(const ZoneId& id) {
        auto statement = prepare("SELECT epoch, sequence, pruned FROM zones WHERE name = ?1");
        if (!statement)
            return cloudFail(statement.error());
        Use use(*statement);
        bindText(*use, 1, id.name);
        const int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE)
            return std::optional<ZoneRow>();
        if (rc != SQLITE_ROW)
            return cloudFail(sqliteError(db, rc, "read zone"));
        return std::optional<ZoneRow>(ZoneRow{static_cast<std::uint64_t>(sqlite3_column_int64(*use, 0)),
                                              static_cast<std::uint64_t>(sqlite3_column_int64(*use, 1)),
                                              static_cast<std::uint64_t>(sqlite3_column_int64(*use, 2))});
    }

    CloudResult<ZoneRow> existingZone(const ZoneId& id) {
        auto row = zone(id);
        if (!row)
            return cloudFail(row.error());
        if (!*row)
            return cloudFail(CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + id.name));
        return **row;
    }

    // Runs a statement that returns no rows; bind fills its parameters.
    template <typename Bind> std::optional<CloudError> run(std::string_view sql, std::string_view step, Bind bind) {
        auto statement = prepare(sql);
        if (!statement)
            return statement.error();
        Use use(*statement);
        bind(*use);
        const int rc = sqlite3_step(*use);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            return sqliteError(db, rc, step);
        return std::nullopt;
    }
};

EmbeddedBackend::EmbeddedBackend(std::filesystem::path storePath, std::filesystem::path accountPath, bool makesUser)
    : m_storePath(std::move(storePath)), m_accountPath(std::move(accountPath)), m_makesUser(makesUser) {
}

EmbeddedBackend::~EmbeddedBackend() = default;

CloudResult<EmbeddedBackend::Connection*> EmbeddedBackend::connection() {
    if (m_connection)
        return m_connection.get();
    std::error_code ignored;
    std::filesystem::create_directories(m_storePath.parent_path(), ignored);
    auto made = std::make_unique<Connection>();
    int rc = sqlite3_open_v2(m_storePath.c_str(), &made->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
        return cloudFail(sqliteError(made->db, rc, "open " + m_storePath.string()));
    sqlite3_busy_timeout(made->db, kBusyTimeoutMilliseconds);
    sqlite3_extended_result_codes(made->db, 1);
    for (int attempt = 1;; ++attempt) {
        rc = made->exec("PRAGMA journal_mode=WAL");
        if (rc == SQLITE_OK || !isBusyCode(rc) || attempt == kBusyAttempts)
            break;
    }
    if (rc != SQLITE_OK)
        return cloudFail(sqliteError(made->db, rc, "journal mode"));
    made->exec("PRAGMA synchronous=NORMAL"); // WAL keeps every commit whole; NORMAL only skips the fsync per commit
    // A store made before needs no write to open: a reader never waits for another program's write lock.
    auto tables = made->prepare("SELECT count(*) FROM sqlite_master WHERE name IN ('zones', 'records', "
                                "'records_by_sequence', 'tombstones', 'tombstones_by_sequence')");
    if (!tables)
        return cloudFail(tables.error());
    {
        Use use(*tables);
        rc = sqlite3_step(*use);
        if (rc != SQLITE_ROW)
            return cloudFail(sqliteError(made->db, rc, "schema"));
        if (sqlite3_column_int(*use, 0) == 5) {
            m_connection = std::move(made);
            return m_connection.get();
        }
    }
    auto schema = made->transaction<bool>(true, [&]() -> CloudResult<bool> {
        const int created =
            made->exec("CREATE TABLE IF NOT EXISTS zones(name TEXT PRIMARY KEY, epoch INTEGER NOT NULL, "
                       "  sequence INTEGER NOT NULL, pruned INTEGER NOT NULL DEFAULT 0);"
                       "CREATE TABLE IF NOT EXISTS records(zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL, "
                       "  fields TEXT NOT NULL, tag TEXT NOT NULL, sequence INTEGER NOT NULL, search TEXT NOT NULL, "
                       "  UNIQUE(zone, name));"
                       "CREATE INDEX IF NOT EXISTS records_by_sequence ON records(zone, sequence);"
                       "CREATE TABLE IF NOT EXISTS tombstones(zone TEXT NOT NULL, name TEXT NOT NULL, "
                       "  sequence INTEGER NOT NULL, PRIMARY KEY(zone, name));"
                       "CREATE INDEX IF NOT EXISTS tombstones_by_sequence ON tombstones(zone, sequence);");
        if (created != SQLITE_OK)
            return cloudFail(sqliteError(made->db, created, "schema"));
        return true;
    });
    if (!schema)
        return cloudFail(schema.error());
    m_connection = std::move(made);
    return m_connection.get();
}

AccountState EmbeddedBackend::account() {
    auto read = [&]() -> std::optional<AccountState> {
        std::ifstream in(m_accountPath, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::stringstream bytes;
        bytes << in.rdbuf();
        // Another process of the user may write this file: whatever has the wrong type counts as absent.
        AccountState state;
        json document = json::parse(bytes.str(), nullptr, false);
        if (document.is_discarded() || !document.is_object())
            return state;
        if (auto status = document.find("status"); status != document.end() && status->is_number_integer()) {
            const auto value = status->get<std::int64_t>();
            if (value >= 0 && value <= 4)
                state.status = static_cast<AccountStatus>(value);
        }
        if (auto name = document.find("userRecordName"); name != document.end() && name->is_string())
            if (isUserRecordName(name->get<std::string>()))
                state.userRecordName = name->get<std::string>();
        return state;
    };
    if (auto state = read())
        return *state;
    if (!m_makesUser)
        return AccountState{AccountStatus::available, std::nullopt, std::nullopt};
    // First use on this machine: one user, made once. The file is written aside and linked into place, which fails
    // when another process got there first, whose user then counts.
    std::error_code ignored;
    std::filesystem::create_directories(m_accountPath.parent_path(), ignored);
    std::string name(1, '_'); // appended: GCC 12 reads "_" + text as an overlapping copy (-Wrestrict)
    name += randomHex(16);
    const json document = {{"status", static_cast<int>(AccountStatus::available)}, {"userRecordName", name}};
    const auto aside = m_accountPath.string() + ".new-" + randomHex(8);
    if (auto written = platform::writeFileAtomically(aside, document.dump(), true, 0600); !written) {
        logLine("cloud: cannot write the account file: " + written.error().detail);
        return AccountState{};
    }
    if (::link(aside.c_str(), m_accountPath.c_str()) != 0 && errno != EEXIST)
        logLine("cloud: cannot place the account file: " + std::string(std::strerror(errno)));
    ::unlink(aside.c_str());
    return read().value_or(AccountState{});
}

CloudResult<ChangeToken> EmbeddedBackend::fetchZone(const ZoneId& zone) {
    auto db = connection();
    if (!db)
        return cloudFail(db.error());
    Connection& c = **db;
    return c.transaction<ChangeToken>(false, [&]() -> CloudResult<ChangeToken> {
        auto row = c.existingZone(zone);
        if (!row)
            return cloudFail(row.error());
        return ChangeToken{zone, row->epoch, row->sequence};
    });
}

CloudResult<ChangeToken> EmbeddedBackend::saveZone(const ZoneId& zone) {
    auto db = connection();
    if (!db)
        return cloudFail(db.error());
    Connection& c = **db;
    return c.transaction<ChangeToken>(true, [&]() -> CloudResult<ChangeToken> {
        auto row = c.zone(zone);
        if (!row)
            return cloudFail(row.error());
        if (*row)
            return ChangeToken{zone, (*row)->epoch, (*row)->sequence};
        // A new epoch each time the zone is made, so no token of an earlier zone of this name reads this one.
        const std::uint64_t epoch = randomBits() >> 2;
        if (auto error = c.run("INSERT INTO zones(name, epoch, sequence, pruned) VALUES(?1, ?2, 0, 0)", "create zone",
                               [&](sqlite3_stmt* s) {
                                   bindText(s, 1, zone.name);
                                   bindInteger(s, 2, epoch);
                               }))
            return cloudFail(*error);
        return ChangeToken{zone, epoch, 0};
    });
}

std::optional<CloudError> EmbeddedBackend::deleteZone(const ZoneId& zone) {
    auto db = connection();
    if (!db)
        return db.error();
    Connection& c = **db;
    auto done = c.transaction<bool>(true, [&]() -> CloudResult<bool> {
        auto row = c.existingZone(zone);
        if (!row)
            return cloudFail(row.error());
        for (const char* sql : {"DELETE FROM records WHERE zone = ?1", "DELETE FROM tombstones WHERE zone = ?1",
                                "DELETE FROM zones WHERE name = ?1"})
            if (auto error = c.run(sql, "delete zone", [&](sqlite3_stmt* s) { bindText(s, 1, zone.name); }))
                return cloudFail(*error);
        return true;
    });
    if (!done)
        return done.error();
    return std::nullopt;
}

std::vector<CloudResult<Record>>
EmbeddedBackend::fetchRecords(const std::vector<RecordId>& ids,
                              const std::optional<std::vector<std::string>>& desiredKeys) {
    using Results = std::vector<CloudResult<Record>>;
    auto failAll = [&](const CloudError& error) { return Results(ids.size(), cloudFail(error)); };
    auto db = connection();
    if (!db)
        return failAll(db.error());
    Connection& c = **db;
    auto fetched = c.transaction<Results>(false, [&]() -> CloudResult<Results> {
        auto statement = c.prepare("SELECT type, fields, tag FROM records WHERE zone = ?1 AND name = ?2");
        if (!statement)
            return cloudFail(statement.error());
        Results results;
        std::map<ZoneId, bool> zoneExists;
        for (const auto& id : ids) {
            Use use(*statement);
            bindText(*use, 1, id.zone.name);
            bindText(*use, 2, id.name);
            const int rc = sqlite3_step(*use);
            if (rc == SQLITE_ROW)
                results.push_back(Record::stored(text(*use, 0), id, text(*use, 2),
                                                 onlyKeys(decodeFields(text(*use, 1)), desiredKeys)));
            else if (rc != SQLITE_DONE)
                return cloudFail(sqliteError(c.db, rc, "fetch records"));
            else {
                // A record of a zone that is gone is not absent: no caller may take it as nothing to update.
                auto zone = zoneExists.find(id.zone);
                if (zone == zoneExists.end()) {
                    auto row = c.zone(id.zone);
                    if (!row)
                        return cloudFail(row.error());
                    zone = zoneExists.emplace(id.zone, row->has_value()).first;
                }
                results.push_back(cloudFail(
                    zone->second ? CloudError::make(CloudErrorCode::unknownItem, "unknown record " + id.name)
                                 : CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + id.zone.name)));
            }
        }
        return results;
    });
    if (!fetched)
        return failAll(fetched.error());
    return std::move(*fetched);
}

CloudResult<ModifyOutcome> EmbeddedBackend::modifyRecords(const std::vector<Record>& saves,
                                                          const std::vector<RecordId>& deletes) {
    auto db = connection();
    if (!db)
        return cloudFail(db.error());
    Connection& c = **db;
    return c.transaction<ModifyOutcome>(true, [&]() -> CloudResult<ModifyOutcome> {
        ModifyOutcome outcome;
        std::map<ZoneId, std::optional<ZoneRow>> zones; // the zones touched, with their next sequence
        auto zoneOf = [&](const ZoneId& id) -> CloudResult<std::optional<ZoneRow>*> {
            auto found = zones.find(id);
            if (found == zones.end()) {
                auto row = c.zone(id);
                if (!row)
                    return cloudFail(row.error());
                found = zones.emplace(id, *row).first;
            }
            return &found->second;
        };
        auto missingZone = [](const ZoneId& id) {
            return CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + id.name);
        };
        auto read = c.prepare("SELECT fields FROM records WHERE zone = ?1 AND name = ?2");
        if (!read)
            return cloudFail(read.error());
        auto insert = c.prepare("INSERT INTO records(zone, name, type, fields, tag, sequence, search) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(zone, name) DO NOTHING");
        if (!insert)
            return cloudFail(insert.error());
        auto update = c.prepare("UPDATE records SET type = ?3, fields = ?4, tag = ?5, sequence = ?6, search = ?7 "
                                "WHERE zone = ?1 AND name = ?2");
        if (!update)
            return cloudFail(update.error());
        // Writes the stored form through the insert or the update; SQLite's answer to the step.
        auto write = [&](sqlite3_stmt* statement, const Record& stored, std::uint64_t sequence) -> int {
            const std::string encoded = encodeFields(stored);
            const std::string words = searchIndex(stored);
            // The texts outlive the statement's use, so SQLite need not copy them.
            Use use(statement);
            bindStaticText(*use, 1, stored.id().zone.name);
            bindStaticText(*use, 2, stored.id().name);
            bindStaticText(*use, 3, stored.type());
            bindStaticText(*use, 4, encoded);
            bindStaticText(*use, 5, stored.changeTag());
            bindInteger(*use, 6, sequence);
            bindStaticText(*use, 7, words);
            return sqlite3_step(*use);
        };
        outcome.saved.reserve(saves.size());
        // A zone without tombstones (the common case, and every new zone) needs no delete per saved record; the saves
        // come before this call's deletes, so none appears meanwhile.
        std::map<ZoneId, bool> zoneHasTombstones;
        auto hasTombstones = [&](const ZoneId& id) -> CloudResult<bool> {
            auto found = zoneHasTombstones.find(id);
            if (found != zoneHasTombstones.end())
                return found->second;
            auto any = c.prepare("SELECT 1 FROM tombstones WHERE zone = ?1 LIMIT 1");
            if (!any)
                return cloudFail(any.error());
            Use use(*any);
            bindText(*use, 1, id.name);
            const int rc = sqlite3_step(*use);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return cloudFail(sqliteError(c.db, rc, "read tombstones"));
            return zoneHasTombstones.emplace(id, rc == SQLITE_ROW).first->second;
        };
        for (const auto& record : saves) {
            auto zone = zoneOf(record.id().zone);
            if (!zone)
                return cloudFail(zone.error());
            if (!**zone) {
                outcome.saved.push_back(cloudFail(missingZone(record.id().zone)));
                continue;
            }
            ZoneRow& row = ***zone;
            ++row.sequence;
            // A save of new links is almost always all new: the record goes in as made, and only a name already
            // stored is read back and merged.
            std::map<std::string, FieldValue, std::less<>> fields;
            record.mergeInto(fields);
            Record stored = Record::stored(record.type(), record.id(), changeTag(row), std::move(fields));
            int rc = write(*insert, stored, row.sequence);
            if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                return cloudFail(sqliteError(c.db, rc, "save record"));
            const bool existed = sqlite3_changes(c.db) == 0;
            if (existed) {
                {
                    Use use(*read);
                    bindText(*use, 1, record.id().zone.name);
                    bindText(*use, 2, record.id().name);
                    rc = sqlite3_step(*use);
                    if (rc != SQLITE_ROW)
                        return cloudFail(sqliteError(c.db, rc, "read record"));
                    fields = decodeFields(text(*use, 0));
                }
                // Changed keys only: what this writer did not set stays as another writer stored it.
                record.mergeInto(fields);
                stored = Record::stored(record.type(), record.id(), stored.changeTag(), std::move(fields));
                rc = write(*update, stored, row.sequence);
                if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                    return cloudFail(sqliteError(c.db, rc, "save record"));
            }
            // A name is a record or a tombstone, never both: a record made again is no longer deleted.
            auto tombstones = existed ? CloudResult<bool>(false) : hasTombstones(stored.id().zone);
            if (!tombstones)
                return cloudFail(tombstones.error());
            if (*tombstones)
                if (auto error = c.run("DELETE FROM tombstones WHERE zone = ?1 AND name = ?2", "save record",
                                       [&](sqlite3_stmt* s) {
                                           bindText(s, 1, stored.id().zone.name);
                                           bindText(s, 2, stored.id().name);
                                       }))
                    return cloudFail(*error);
            outcome.saved.push_back(std::move(stored));
        }
        for (const auto& id : deletes) {
            auto zone = zoneOf(id.zone);
            if (!zone)
                return cloudFail(zone.error());
            if (!**zone) {
                outcome.deleted.push_back(missingZone(id.zone));
                continue;
            }
            if (auto error =
                    c.run("DELETE FROM records WHERE zone = ?1 AND name = ?2", "delete record", [&](sqlite3_stmt* s) {
                        bindText(s, 1, id.zone.name);
                        bindText(s, 2, id.name);
                    }))
                return cloudFail(*error);
            if (sqlite3_changes(c.db) == 0) {
                outcome.deleted.push_back(CloudError::make(CloudErrorCode::unknownItem, "unknown record " + id.name));
                continue;
            }
            ZoneRow& row = ***zone;
            ++row.sequence;
            if (auto error = c.run("INSERT OR REPLACE INTO tombstones(zone, name, sequence) VALUES(?1, ?2, ?3)",
                                   "delete record", [&](sqlite3_stmt* s) {
                                       bindText(s, 1, id.zone.name);
                                       bindText(s, 2, id.name);
                                       bindInteger(s, 3, row.sequence);
                                   }))
                return cloudFail(*error);
            outcome.deleted.push_back(std::nullopt);
        }
        for (const auto& [id, row] : zones)
            if (row)
                if (auto error =
                        c.run("UPDATE zones SET sequence = ?2 WHERE name = ?1", "zone sequence", [&](sqlite3_stmt* s) {
                            bindText(s, 1, id.name);
                            bindInteger(s, 2, row->sequence);
                        }))
                    return cloudFail(*error);
        return outcome;
    });
}

CloudResult<ChangePage> EmbeddedBackend::fetchChanges(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                                      const std::optional<std::vector<std::string>>& desiredKeys,
                                                      std::size_t pageSize) {
    auto db = connection();
    if (!db)
        return cloudFail(db.error());
    Connection& c = **db;
    pageSize = std::max<std::size_t>(pageSize, 1);
    // The page and its token come from one read transaction, so the token never covers a change the page missed.
    return c.transaction<ChangePage>(false, [&]() -> CloudResult<ChangePage> {
        auto row = c.existingZone(zone);
        if (!row)
            return cloudFail(row.error());
        if (auto refusal = changeTokenRefusal(zone, since, row->epoch))
            return cloudFail(std::move(*refusal));
        if (since && (since->sequence < row->pruned || since->sequence > row->sequence))
            return cloudFail(CloudError::make(CloudErrorCode::changeTokenExpired, "change token expired"));
        const std::uint64_t from = since ? since->sequence : 0;
        // Without a token nothing was seen, so there is nothing to report deleted.
        auto statement =
            since ? c.prepare(
                        "SELECT name, type, fields, tag, sequence, 0 FROM records WHERE zone = ?1 AND sequence > ?2 "
                        "UNION ALL SELECT name, NULL, NULL, NULL, sequence, 1 FROM tombstones "
                        "WHERE zone = ?1 AND sequence > ?2 ORDER BY 5 LIMIT ?3")
                  : c.prepare("SELECT name, type, fields, tag, sequence, 0 FROM records WHERE zone = ?1 "
                              "AND sequence > ?2 ORDER BY sequence LIMIT ?3");
        if (!statement)
            return cloudFail(statement.error());
        Use use(*statement);
        bindText(*use, 1, zone.name);
        bindInteger(*use, 2, from);
        bindInteger(*use, 3, pageSize + 1);
        ChangePage page;
        std::uint64_t last = from;
        int rc;
        while ((rc = sqlite3_step(*use)) == SQLITE_ROW) {
            if (page.changes.size() == pageSize) {
                page.moreComing = true;
                break;
            }
            RecordId id{text(*use, 0), zone};
            last = static_cast<std::uint64_t>(sqlite3_column_int64(*use, 4));
            if (sqlite3_column_int(*use, 5) == 1)
                page.changes.emplace_back(std::move(id));
            else
                page.changes.emplace_back(Record::stored(text(*use, 1), std::move(id), text(*use, 3),
                                                         onlyKeys(decodeFields(text(*use, 2)), desiredKeys)));
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return cloudFail(sqliteError(c.db, rc, "fetch changes"));
        page.token = ChangeToken{zone, row->epoch, page.moreComing ? last : row->sequence};
        return page;
    });
}

namespace {

// Keeps the order of a sorted query's matches under a new name, dropping the oldest kept beyond the few.
template <typename Connection, typename Matches>
std::string keepSortedMatches(Connection& c, const ZoneId& zone, const QueryPosition& position,
                              const Matches& matches) {
    typename Connection::SortedMatches kept{zone.name, position.epoch, position.snapshot, {}};
    kept.order.reserve(matches.size());
    for (const auto& match : matches)
        kept.order.emplace_back(match.key, match.name);
    std::string name = randomHex(8);
    c.sortedMatches.insert_or_assign(name, std::move(kept));
    c.sortedMatchesMade.push_back(name);
    while (c.sortedMatchesMade.size() > Connection::kSortedMatchesKept) {
        c.sortedMatches.erase(c.sortedMatchesMade.front());
        c.sortedMatchesMade.pop_front();
    }
    return name;
}

// A later page of a sorted query from its kept order: each record is read by name at the query's snapshot, so one
// saved or deleted since is left out, as a scan of that snapshot leaves it out.
template <typename Connection>
CloudResult<QueryPage> sortedPage(Connection& c, const ZoneId& zone, const Query& query, const std::string& keptName,
                                  const std::vector<std::pair<std::optional<double>, std::string>>& order,
                                  std::size_t offset, std::size_t limit, QueryPosition position) {
    auto statement = c.prepare("SELECT fields, tag FROM records WHERE zone = ?1 AND name = ?2 AND type = ?3 "
                               "AND sequence <= ?4");
    if (!statement)
        return cloudFail(statement.error());
    const auto* keys = query.desiredKeys ? &*query.desiredKeys : nullptr;
    // Reads the record of one name, or none when it is gone or changed; `decode` false only asks whether it stands.
    auto read = [&](const std::string& name, bool decode) -> CloudResult<std::optional<Record>> {
        Use use(*statement);
        bindText(*use, 1, zone.name);
        bindText(*use, 2, name);
        bindText(*use, 3, query.recordType);
        bindInteger(*use, 4, position.snapshot);
        const int rc = sqlite3_step(*use);
        if (rc == SQLITE_DONE)
            return std::optional<Record>();
        if (rc != SQLITE_ROW)
            return cloudFail(sqliteError(c.db, rc, "query"));
        if (!decode)
            return std::optional<Record>(Record(query.recordType, RecordId{name, zone}));
        return std::optional<Record>(
            Record::stored(query.recordType, RecordId{name, zone}, text(*use, 1), decodeKeys(textView(*use, 0), keys)));
    };
    QueryPage page;
    std::size_t at = offset;
    for (; at < order.size() && page.records.size() < limit; ++at) {
        auto record = read(order[at].second, true);
        if (!record)
            return cloudFail(record.error());
        if (*record) {
            position.name = order[at].second;
            position.key = order[at].first;
            page.records.push_back(std::move(**record));
        }
    }
    // A cursor only where a later match still stands.
    for (std::size_t next = at; next < order.size(); ++next) {
        auto record = read(order[next].second, false);
        if (!record)
            return cloudFail(record.error());
        if (*record) {
            position.sorted = keptName;
            position.offset = next;
            page.cursor = QueryCursor{zone, query, position.encode()};
            break;
        }
    }
    return page;
}

} // namespace

CloudResult<QueryPage> EmbeddedBackend::query(const ZoneId& zone, const Query& query,
                                              const std::optional<QueryCursor>& cursor, std::size_t limit) {
    auto db = connection();
    if (!db)
        return cloudFail(db.error());
    Connection& c = **db;
    if (limit == 0)
        limit = kQueryPageSize;
    std::optional<QueryPosition> after;
    if (cursor) {
        after = QueryPosition::decode(cursor->position);
        if (!after || cursor->zone != zone)
            return cloudFail(CloudError::make(CloudErrorCode::invalidArguments, "not a cursor of this zone"));
    }
    const bool sorted = query.sort.has_value();
    const auto tokens = query.predicate.requiredTokens();
    // Only the statement's shape depends on the query; every operand, the searched words included, is bound.
    std::string sql = "SELECT name, type, fields, tag, search FROM records WHERE zone = ?1 AND type = ?2 "
                      "AND sequence <= ?3";
    if (!sorted)
        sql += " AND name > ?4";
    for (std::size_t i = 0; i < tokens.size(); ++i)
        sql += " AND instr(search, ?" + std::to_string(5 + i) + ") > 0";
    if (!sorted)
        sql += " ORDER BY name";
    return c.transaction<QueryPage>(false, [&]() -> CloudResult<QueryPage> {
        auto row = c.existingZone(zone);
        if (!row)
            return cloudFail(row.error());
        if (after && after->epoch != row->epoch)
            return cloudFail(CloudError::make(CloudErrorCode::changeTokenExpired, "the zone was made again"));
        QueryPosition position{row->epoch, after ? after->snapshot : row->sequence, {}, std::nullopt};
        if (sorted && after && !after->sorted.empty())
            if (auto kept = c.sortedMatches.find(after->sorted);
                kept != c.sortedMatches.end() && kept->second.zone == zone.name && kept->second.epoch == after->epoch &&
                kept->second.snapshot == after->snapshot && after->offset <= kept->second.order.size())
                return sortedPage(c, zone, query, kept->first, kept->second.order, after->offset, limit, position);
        auto statement = c.prepare(sql);
        if (!statement)
            return cloudFail(statement.error());
        Use use(*statement);
        bindText(*use, 1, zone.name);
        bindText(*use, 2, query.recordType);
        bindInteger(*use, 3, position.snapshot);
        if (!sorted)
            bindText(*use, 4, after ? after->name : std::string());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            std::string delimited(1, ' ');
            delimited.append(tokens[i]).push_back(' ');
            bindText(*use, static_cast<int>(5 + i), delimited);
        }

        // A row is tested on the fields its predicate and sort read; only the page's records are decoded whole.
        auto tested = query.predicate.fieldsRead();
        if (sorted && std::find(tested.begin(), tested.end(), query.sort->field) == tested.end())
            tested.push_back(query.sort->field);
        struct Match {
            std::optional<double> key;
            std::string name;
            std::string tag;
            std::string fields; // the stored form
        };
        std::vector<Match> matches;
        bool more = false;
        int rc;
        while ((rc = sqlite3_step(*use)) == SQLITE_ROW) {
            const auto name = textView(*use, 0);
            const auto fields = textView(*use, 2);
            const Record probe = Record::stored(query.recordType, RecordId{std::string(name), zone}, {},
                                                tested.empty() ? std::map<std::string, FieldValue, std::less<>>{}
                                                               : decodeKeys(fields, &tested));
            if (!query.predicate.matches(probe, textView(*use, 4)))
                continue;
            const auto key = sortKey(probe, query.sort);
            if (sorted && after && !comesBefore(after->key, after->name, key, name, query.sort->ascending))
                continue;
            if (!sorted && matches.size() == limit) {
                more = true;
                break;
            }
            matches.push_back({key, std::string(name), text(*use, 3), std::string(fields)});
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return cloudFail(sqliteError(c.db, rc, "query"));
        if (sorted) {
            const bool ascending = query.sort->ascending;
            std::sort(matches.begin(), matches.end(), [ascending](const Match& a, const Match& b) {
                return comesBefore(a.key, a.name, b.key, b.name, ascending);
            });
            more = matches.size() > limit; // the page is cut once the order is kept
        }
        QueryPage page;
        if (more) {
            position.name = matches[limit - 1].name;
            position.key = matches[limit - 1].key;
            if (sorted) {
                position.sorted = keepSortedMatches(c, zone, position, matches);
                position.offset = limit;
                matches.resize(limit);
            }
            page.cursor = QueryCursor{zone, query, position.encode()};
        }
        page.records.reserve(matches.size());
        for (auto& match : matches)
            page.records.push_back(
                Record::stored(query.recordType, RecordId{std::move(match.name), zone}, std::move(match.tag),
                               decodeKeys(match.fields, query.desiredKeys ? &*query.desiredKeys : nullptr)));
        return page;
    });
}

std::optional<CloudError> EmbeddedBackend::pruneTombstones(const ZoneId& zone, std::uint64_t throughSequence) {
    auto db = connection();
    if (!db)
        return db.error();
    Connection& c = **db;
    auto done = c.transaction<bool>(true, [&]() -> CloudResult<bool> {
        auto row = c.existingZone(zone);
        if (!row)
            return cloudFail(row.error());
        const std::uint64_t through = std::min(throughSequence, row->sequence);
        if (auto error =
                c.run("DELETE FROM tombstones WHERE zone = ?1 AND sequence <= ?2", "prune", [&](sqlite3_stmt* s) {
                    bindText(s, 1, zone.name);
                    bindInteger(s, 2, through);
                }))
            return cloudFail(*error);
        if (auto error =
                c.run("UPDATE zones SET pruned = max(pruned, ?2) WHERE name = ?1", "prune", [&](sqlite3_stmt* s) {
                    bindText(s, 1, zone.name);
                    bindInteger(s, 2, through);
                }))
            return cloudFail(*error);
        return true;
    });
    if (!done)
        return done.error();
    return std::nullopt;
}

} // namespace tarvel::cloud
