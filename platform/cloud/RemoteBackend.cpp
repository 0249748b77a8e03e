/*
 * Stores zones of records on an HTTP document server: a zone is a database, a record is a
 * document, and the zone's epoch sits in a local document beside them. Requests go out through
 * send(), which first runs account() when no configuration is loaded and blocks until the answer
 * is in; its callers judge the status. Writes go through modifyZone(), which merges changed keys
 * and repeats on conflict. Change tokens and query cursors carry the epoch, so a position from an
 * earlier zone of the same name can be told apart. Queries are evaluated here, over a zone read
 * that m_queryRead keeps between pages.
 */
#include "platform/cloud/RemoteBackend.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include <gio/gio.h>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/random.h>

#include "platform/cloud/BackendPages.h"
#include "platform/cloud/ServerAccount.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/http/URLError.h"
#include "platform/http/URLSession.h"
#include "platform/keychain/KeychainBackend.h"
#include "platform/support/Handle.h"
#include "platform/support/SecondsSince1970.h"

namespace tarvel::cloud {

namespace {

using json = nlohmann::json;
using Fields = std::map<std::string, FieldValue, std::less<>>;

// Documents under _local/ stay out of the change feed and of _all_docs, so the epoch kept here
// does not turn up among the records.
constexpr const char* kZoneDocument = "/_local/tarvel-zone";
// Pages of the change feed a query reads the zone in.
constexpr std::size_t kZoneReadPage = 1000;
// JavaScript servers keep numbers as doubles: an integer beyond 2^53 travels as text so no digit is lost.
constexpr std::int64_t kLargestExactInteger = std::int64_t{1} << 53;

std::string md5Hex(std::string_view text) {
    // GLib allocates the digest text, 32 lowercase hex digits, and the handle frees it once the
    // string has copied it.
    platform::Handle<gchar, g_free> digest(
        g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(text.data()), text.size()));
    return std::string(digest.get());
}

std::uint64_t randomEpoch() {
    std::uint64_t value = 0;
    // getrandom can fail with EINTR before it fills anything, so the call repeats until all eight
    // bytes have arrived.
    while (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    }
    // Dropping two bits keeps the epoch below 2^62, so it fits a signed 64-bit integer too. It can
    // still exceed 2^53, which is why saveZone() stores it as text.
    return value >> 2;
}

// Seconds since 1970 of an HTTP date in any of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT", "Sunday,
// 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"); none for anything else.
std::optional<double> httpDate(std::string_view text) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // sscanf needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char weekday[16] = {}, month[4] = {}, zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // Each form must take the whole text: a trailing part would be a form this does not know.
    auto whole = [&](int fields, int expected) { return fields == expected && used == static_cast<int>(copy.size()); };
    // %n is not counted in sscanf's result and is stored only when the scan gets to the end of the
    // format. Each attempt therefore starts from used = 0, or a length left by the attempt before
    // could pass for this one. The scan runs before whole() reads used, since arguments are
    // evaluated before the call. For "Sun, 06 Nov 1994 08:49:37 GMT" it returns 8 fields and used
    // is 29, the full length.
    used = 0;
    if (whole(std::sscanf(copy.c_str(), "%15[A-Za-z], %2d %3s %4d %2d:%2d:%2d %3s%n", weekday, &day, month, &year,
                          &hour, &minute, &second, zone, &used),
              8)) {
        // IMF-fixdate, the form servers send
    } else if (used = 0, whole(std::sscanf(copy.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%n", weekday, &day,
                                           month, &year, &hour, &minute, &second, zone, &used),
                               8)) {
        // The older form has a two-digit year: 94 becomes 1994 and 25 becomes 2025, with the
        // change of century at 70.
        year += year < 70 ? 2000 : 1900;
    } else if (used = 0, whole(std::sscanf(copy.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d%n", weekday, month, &day, &hour,
                                           &minute, &second, &year, &used),
                               7)) {
        std::strcpy(zone, "GMT"); // asctime's form has no zone and means GMT
    } else {
        return std::nullopt;
    }
    const auto found = std::find(std::begin(kMonths), std::end(kMonths), std::string_view(month));
    // Second 60 is let through for a leap second, and timegm carries it into the next minute.
    // Month names must match in exact case, and years before 1970 are refused.
    if (std::string_view(zone) != "GMT" || found == std::end(kMonths) || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60 || year < 1970)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = static_cast<int>(found - std::begin(kMonths));
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC; mktime would shift them by the machine's own time zone.
    return static_cast<double>(timegm(&parts));
}

// A Retry-After value as seconds to wait: a number of seconds, or an HTTP date from now; 0 when absent, malformed or
// past.
double retryAfterSeconds(const std::optional<std::string>& value) {
    // "120" gives 120 and "-5" gives 0. "120 s" is not a number to its last character, so it is
    // tried as a date, fails there too and gives 0. statusError() takes 0 as "the server named no
    // delay".
    if (!value)
        return 0;
    double seconds = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    if (error == std::errc() && end == value->data() + value->size())
        return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    if (auto date = httpDate(*value))
        return std::max(0.0, *date - platform::secondsSince1970());
    return 0;
}

json encodeValue(const FieldValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return {{"s", *text}};
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        // 9007199254740992 (2^53) still goes as a number, while 9007199254740993 goes as the text
        // "9007199254740993", because a double would round it to its neighbour.
        if (*integer > kLargestExactInteger || *integer < -kLargestExactInteger)
            return {{"i", std::to_string(*integer)}};
        return {{"i", *integer}};
    }
    if (const auto* real = std::get_if<double>(&value))
        return std::isfinite(*real) ? json{{"d", *real}} : json{{"d", nullptr}}; // JSON has no infinities
    return {{"l", std::get<std::vector<std::string>>(value)}};
}

// One typed value ({"s": text}, {"i": integer}, {"d": number}, {"l": [texts]}); anything else is absent.
std::optional<FieldValue> decodeValue(const json& value) {
    // More than one entry would leave the type ambiguous, so the object must hold exactly one.
    if (!value.is_object() || value.size() != 1)
        return std::nullopt;
    const auto entry = value.begin();
    const std::string& tag = entry.key();
    const json& content = entry.value();
    if (tag == "s" && content.is_string())
        return FieldValue(content.get<std::string>());
    if (tag == "i") {
        // is_number_integer() is also true for unsigned numbers, and one above INT64_MAX would
        // turn negative in the conversion. Such a value matches none of the branches here and ends
        // as absent.
        if (content.is_number_integer() && !(content.is_number_unsigned() && content.get<std::uint64_t>() > INT64_MAX))
            return FieldValue(content.get<std::int64_t>());
        if (content.is_number_float()) { // written by a server that spells every number as a double
            const double real = content.get<double>();
            // 5.0 is read as 5 and 5.5 is refused. Beyond 2^53 a double may already have lost
            // digits, so it is refused rather than read as a nearby integer.
            if (std::trunc(real) == real && std::fabs(real) <= static_cast<double>(kLargestExactInteger))
                return FieldValue(static_cast<std::int64_t>(real));
            return std::nullopt;
        }
        if (content.is_string()) {
            const auto& text = content.get_ref<const std::string&>();
            std::int64_t integer = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
            // The whole text must be digits with an optional minus sign, and in range: "12x" stops
            // early and a number past 64 bits reports an error, so both are refused.
            if (error == std::errc() && end == text.data() + text.size() && !text.empty())
                return FieldValue(integer);
        }
        return std::nullopt;
    }
    if (tag == "d" && content.is_number())
        return FieldValue(content.get<double>());
    if (tag == "l" && content.is_array()) {
        std::vector<std::string> list;
        for (const auto& element : content) {
            // One element that is not text makes the whole list absent; a shortened list would
            // look like a real value.
            if (!element.is_string())
                return std::nullopt;
            list.push_back(element.get<std::string>());
        }
        return FieldValue(std::move(list));
    }
    return std::nullopt;
}

// A field that does not decode is left out and the rest are still read, so one strange value does
// not cost the whole document. Without a "fields" object the result is empty.
Fields decodeDocumentFields(const json& document) {
    Fields fields;
    auto found = document.find("fields");
    if (found == document.end() || !found->is_object())
        return fields;
    for (const auto& [key, value] : found->items())
        if (auto decoded = decodeValue(value))
            fields.insert_or_assign(key, std::move(*decoded));
    return fields;
}

// Without a revision the document has no "_rev" at all, which asks the server to create it and to
// answer with a conflict if one is already stored. With a revision the write succeeds only while
// that revision is still the current one.
json encodeDocument(const std::string& id, const std::optional<std::string>& rev, const std::string& type,
                    const Fields& fields) {
    json encoded = json::object();
    for (const auto& [key, value] : fields)
        encoded[key] = encodeValue(value);
    json document = {{"_id", id}, {"type", type}, {"fields", std::move(encoded)}};
    if (rev)
        document["_rev"] = *rev;
    return document;
}

std::string dump(const json& document) {
    return document.dump(-1, ' ', false, json::error_handler_t::replace); // bad UTF-8 becomes U+FFFD, never a throw
}

// Servers spell a sequence as a plain number (12) or as text with a numeric start ("12-abc"); both
// come out as text to send back unchanged. Any other type gives an empty text, which
// fetchChanges() reports as a malformed answer.
std::string sequenceText(const json& sequence) {
    if (sequence.is_string())
        return sequence.get<std::string>();
    if (sequence.is_number_unsigned())
        return std::to_string(sequence.get<std::uint64_t>());
    return {};
}

CloudError malformed(std::string_view what) {
    return CloudError::make(CloudErrorCode::serverRejectedRequest,
                            "cloud server: malformed answer to " + std::string(what));
}

std::string percentEncodedParameter(std::string_view text) {
    return platform::percentEncoded(text, platform::isUnreservedCharacter);
}

// What one document's entry of a _bulk_docs answer says went wrong. Servers spell a conflict differently
// ({"error": "conflict"}, or {"status": 409, "name": "conflict", "error": true}); its status decides.
struct DocumentProblem {
    enum Kind { none, conflict, forbidden, other } kind = none;
    std::string text;
};

// A result of kind none guarantees that "rev" is there and is a string, and modifyZone() reads it
// without checking again. For {"status": 409, "name": "conflict", "error": true} the boolean marks
// a failure, the text comes from "name", and the status makes it a conflict. An entry with neither
// an error nor a revision counts as a failure of kind other.
DocumentProblem documentProblem(const json& result) {
    if (!result.is_object())
        return {DocumentProblem::other, "no revision"};
    auto error = result.find("error");
    auto rev = result.find("rev");
    // Some servers send "error": false or null on success, so the key being present is not enough
    // to mean failure.
    const bool failed = error != result.end() && !(error->is_boolean() && !error->get<bool>()) && !error->is_null();
    if (!failed && rev != result.end() && rev->is_string())
        return {};
    std::string text = error != result.end() && error->is_string() ? error->get<std::string>() : std::string();
    if (text.empty())
        if (auto name = result.find("name"); name != result.end() && name->is_string())
            text = name->get<std::string>();
    int status = 0;
    if (auto found = result.find("status"); found != result.end() && found->is_number_integer())
        status = found->get<int>();
    // Either sign is enough, since an entry may carry a status without a word or a word without a
    // status.
    if (status == 409 || text == "conflict")
        return {DocumentProblem::conflict, text.empty() ? "conflict" : text};
    if (status == 403 || text == "forbidden")
        return {DocumentProblem::forbidden, text.empty() ? "forbidden" : text};
    return {DocumentProblem::other, text.empty() ? "no revision" : text};
}

} // namespace

// Reads the leading digits and ignores what follows: "12-abc" gives 12. Text without leading
// digits, or with a number too large for 64 bits, gives 0. The number serves for comparing
// positions, while the server's full text is what goes back in requests. zoneEpoch() parses the
// epoch with it as well.
std::uint64_t sequenceNumber(std::string_view sequence) {
    std::uint64_t number = 0;
    std::from_chars(sequence.data(), sequence.data() + sequence.size(), number);
    return number;
}

struct RemoteBackend::Config {
    std::string server; // scheme, host and port, no trailing "/"
    std::string user;
    std::string password;
    // account() sets this while it builds a configuration and then drops that configuration, so
    // one with a refusal does not become m_config.
    std::optional<CloudError> refused; // a configuration we will not use, and why

    // The key under which a successful sign-in is remembered in m_verified. It includes the
    // password, so a changed password is checked with the server again. The line breaks keep the
    // parts apart: user "ab" with "c" differs from user "a" with "bc".
    std::string identity() const { return server + '\n' + user + '\n' + password; }
};

struct RemoteBackend::Answer {
    int status = 0;
    std::string body;
    platform::HTTPURLResponse response;
};

// A document as the server holds it now.
struct RemoteBackend::Current {
    std::optional<std::string> rev; // none: never written, or deleted
    std::string type;
    Fields fields;
};

RemoteBackend::RemoteBackend(std::string containerIdentifier, std::filesystem::path accountPath,
                             std::shared_ptr<platform::KeychainBackend> keychain)
    : m_container(std::move(containerIdentifier)), m_accountPath(std::move(accountPath)),
      m_keychain(std::move(keychain)), m_session(platform::URLSession::create({})) {
}

RemoteBackend::~RemoteBackend() = default;

// Hashing gives a name of lowercase letters, digits and an underscore that starts with a letter,
// whatever characters the zone's name has. The same container and zone lead to the same database
// on every client, so a change to this formula would leave existing zones unreachable.
std::string RemoteBackend::databaseName(std::string_view container, const ZoneId& zone) {
    std::string source(container);
    source.push_back('/');
    source += zone.name;
    return "tarvel_" + md5Hex(source);
}

// The server reserves ids that start with "_", so such names get a "~" in front. Names that start
// with "~" get one too, or recordName() would strip a character that belongs to them: "_a" becomes
// "~_a", "~a" becomes "~~a", and "a" stays "a".
std::string RemoteBackend::documentId(std::string_view recordName) {
    if (recordName.starts_with('_') || recordName.starts_with('~'))
        return "~" + std::string(recordName);
    return std::string(recordName);
}

std::string RemoteBackend::recordName(std::string_view documentId) {
    if (documentId.starts_with('~'))
        documentId.remove_prefix(1);
    return std::string(documentId);
}

// Works in steps, each with its own outcome: the account file gives server and user, the keychain
// gives the password, and GET /_session confirms them unless this identity was confirmed before. A
// missing file or a missing password is noAccount. An obstacle that may pass, such as a locked
// keyring or a server that does not answer, is couldNotDetermine with an error, so it is not
// mistaken for being signed out.
AccountState RemoteBackend::account() {
    auto config = std::make_unique<Config>();
    {
        const auto file = ServerAccount::read(m_accountPath);
        if (!file)
            return AccountState{AccountStatus::noAccount, std::nullopt, std::nullopt};
        config->user = file->user;
        config->server = file->server;
        switch (file->address()) {
        case ServerAccount::Address::invalid:
            config->refused = CloudError::make(CloudErrorCode::badContainer, "cloud server: not an http(s) address");
            break;
        case ServerAccount::Address::needsConfirmation:
            config->refused = CloudError::plainHttpUnconfirmed(file->server);
            break;
        default:
            break;
        }
    }
    if (config->refused) {
        m_config.reset();
        return AccountState{AccountStatus::couldNotDetermine, std::nullopt, config->refused};
    }
    const platform::KeychainQuery query{std::string(kKeychainService), config->user, false, std::nullopt};
    auto secret = m_keychain->copyMatching(query);
    if (!secret) {
        m_config.reset();
        if (secret.error().code == platform::kKeychainItemNotFound)
            return AccountState{AccountStatus::noAccount, std::nullopt, std::nullopt};
        // A locked keyring is running and only needs unlocking: said apart from one out of reach.
        const bool locked = secret.error().code == platform::kKeychainInteractionNotAllowed;
        CloudError unavailable =
            CloudError::make(CloudErrorCode::notAuthenticated,
                             locked ? "cloud server: keyring locked" : "cloud server: keyring unavailable");
        unavailable.userInfo.emplace(std::string(locked ? kKeyringLockedKey : kKeyringUnavailableKey),
                                     FieldValue(std::int64_t{1}));
        return AccountState{AccountStatus::couldNotDetermine, std::nullopt, std::move(unavailable)};
    }
    config->password.assign(secret->begin(), secret->end());
    // Must be in place before the session request below: send() calls account() when m_config is
    // empty, and the two would otherwise call each other without end.
    m_config = std::move(config);
    // The user's identifier is built from server and user but not the password, so it stays the
    // same when the password changes.
    AccountState available{AccountStatus::available, "_" + md5Hex(m_config->server + m_config->user), std::nullopt};
    // Once confirmed, the same server, user and password need no further request until send() sees
    // a 401 or 403 and clears m_verified.
    if (m_verified == m_config->identity())
        return available;

    auto answer = send("GET", "/_session", std::nullopt);
    if (!answer)
        return AccountState{AccountStatus::couldNotDetermine, std::nullopt, answer.error()};
    if (answer->status != 200)
        return AccountState{AccountStatus::couldNotDetermine, std::nullopt, statusError(*answer)};
    const json session = json::parse(answer->body, nullptr, false);
    const json* name = nullptr;
    if (!session.is_discarded() && session.is_object())
        if (auto context = session.find("userCtx"); context != session.end() && context->is_object())
            if (auto found = context->find("name"); found != context->end())
                name = &*found;
    // Status 200 alone proves nothing, because a server can answer an anonymous session with 200
    // and a null name. The name must be the very user the password belongs to.
    if (!name || !name->is_string() || name->get_ref<const std::string&>() != m_config->user)
        return AccountState{AccountStatus::couldNotDetermine, std::nullopt,
                            CloudError::credentialsRefused("cloud server: not signed in as " + m_config->user)};
    m_verified = m_config->identity();
    return available;
}

// Returns an Answer for any HTTP status, 404 and 500 included; a failure means that no request
// could be made or no answer came. Callers can therefore give a status their own meaning, such as
// 404 for a missing zone, and hand the rest to statusError().
CloudResult<RemoteBackend::Answer> RemoteBackend::send(std::string_view method, const std::string& path,
                                                       std::optional<std::string> body) {
    // The configuration is loaded at the first request. If account() could not supply one, its
    // error is passed on; noAccount carries no error, so that case becomes notAuthenticated.
    if (!m_config) {
        AccountState state = account();
        if (!m_config)
            return cloudFail(state.error ? *state.error : CloudError::make(CloudErrorCode::notAuthenticated));
    }
    auto url = platform::URL::make(m_config->server + path);
    if (!url)
        return cloudFail(CloudError::make(CloudErrorCode::badContainer, "cloud server: bad address"));
    platform::URLRequest request(std::move(*url));
    request.method = std::string(method);
    request.followsRedirects = false; // a moved server is the user's to confirm, never followed to another scheme
    // Each request carries its own Authorization header, so no server session has to be kept.
    request.handlesCookies = false;
    request.setValue("application/json", "Accept");
    if (body) {
        request.setValue("application/json", "Content-Type");
        request.body = std::move(body);
    }
    {
        const std::string pair = m_config->user + ':' + m_config->password;
        platform::Handle<gchar, g_free> encoded(
            g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
        request.setValue(std::string("Basic ") + encoded.get(), "Authorization");
    }
    struct Outcome {
        platform::Semaphore done;
        std::optional<std::string> data;
        std::optional<platform::HTTPURLResponse> response;
        std::optional<Error> error;
    };
    // Shared between this call and the completion handler, because signal() may still be running
    // in the handler when the waiting thread wakes and returns. A semaphore on this stack could be
    // destroyed beneath it.
    auto outcome = std::make_shared<Outcome>();
    // Taken now because the request is moved into the task below, and the host is needed later to
    // tell offline from a failed server.
    const std::string host = request.url.host();
    ++m_requestsSent;
    m_session->dataTask(std::move(request),
                        [outcome](std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                                  std::optional<Error> error) {
                            outcome->data = std::move(data);
                            outcome->response = std::move(response);
                            outcome->error = std::move(error);
                            // Signalled last, so that the three results are in place before the
                            // waiting thread reads them.
                            outcome->done.signal();
                        });
    // Blocks the calling thread, so send() must not run on a thread that the completion handler
    // needs in order to be delivered.
    outcome->done.wait(); // the request's own time-outs end it
    if (outcome->error || !outcome->response) {
        const std::string detail = outcome->error ? outcome->error->detail : std::string("no answer");
        bool offline = outcome->error && isURLError(*outcome->error, platform::URLErrorCode::notConnectedToInternet);
        // An error such as a failed name lookup can also come from having no network, so the
        // system's network monitor is asked as well. A server on this machine can be reached
        // without a network, and its failures stay networkFailure.
        if (!offline && !ServerAccount::isThisMachine(host))
            offline = !g_network_monitor_get_network_available(g_network_monitor_get_default());
        return cloudFail(CloudError::make(offline ? CloudErrorCode::networkUnavailable : CloudErrorCode::networkFailure,
                                          "cloud server: " + detail));
    }
    Answer answer{outcome->response->statusCode, outcome->data.value_or(std::string()), *outcome->response};
    if (answer.status == 401 || answer.status == 403)
        m_verified.reset(); // asked again at the next account check
    return answer;
}

// The platform's code for an HTTP status no caller gave a meaning of its own.
CloudError RemoteBackend::statusError(const Answer& answer) {
    const std::string description = "cloud server: HTTP " + std::to_string(answer.status);
    switch (answer.status) {
    case 401:
    case 403:
        return CloudError::credentialsRefused(description);
    case 409:
        return CloudError::make(CloudErrorCode::serverRecordChanged, description);
    // A 413 is put on the single record here. modifyZone() catches the case of several writes in
    // one request before it gets this far.
    case 413:
        return CloudError::limitExceeded(true);
    case 429: {
        const double seconds = retryAfterSeconds(answer.response.value("Retry-After"));
        CloudError error = seconds > 0 ? CloudError::retryAfter(CloudErrorCode::requestRateLimited, seconds)
                                       : CloudError::make(CloudErrorCode::requestRateLimited);
        // Set afterwards so that both ways of making the error end with the same text, which names
        // the HTTP status.
        error.description = description;
        return error;
    }
    default:
        break;
    }
    // Server-side failures are told apart from refusals. What remains below includes 400 and also
    // redirects, since send() does not follow them.
    if (answer.status >= 500)
        return CloudError::make(CloudErrorCode::serviceUnavailable, description);
    return CloudError::make(CloudErrorCode::serverRejectedRequest, description);
}

// The zone's epoch from its "_local/tarvel-zone" document; 26 when the database or the document is missing.
CloudResult<std::uint64_t> RemoteBackend::zoneEpoch(const ZoneId& zone) {
    auto answer = send("GET", "/" + databaseName(m_container, zone) + kZoneDocument, std::nullopt);
    if (!answer)
        return cloudFail(answer.error());
    // The same 404 comes whether the database is absent or just its zone document is, so a
    // database without an epoch does not count as a zone. saveZone() relies on this to finish one
    // that was left half made.
    if (answer->status == 404)
        return cloudFail(CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name));
    if (answer->status != 200)
        return cloudFail(statusError(*answer));
    const json document = json::parse(answer->body, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return cloudFail(malformed("the zone document"));
    auto epoch = document.find("epoch");
    // The epoch must be text: as a JSON number it could pass through a double and lose digits
    // beyond 2^53, and tokens would then stop matching.
    if (epoch == document.end() || !epoch->is_string())
        return cloudFail(malformed("the zone document"));
    return sequenceNumber(epoch->get_ref<const std::string&>());
}

CloudResult<ChangeToken> RemoteBackend::fetchZone(const ZoneId& zone) {
    auto answer = send("GET", "/" + databaseName(m_container, zone), std::nullopt);
    if (!answer)
        return cloudFail(answer.error());
    if (answer->status == 404)
        return cloudFail(CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name));
    if (answer->status != 200)
        return cloudFail(statusError(*answer));
    const json info = json::parse(answer->body, nullptr, false);
    if (info.is_discarded() || !info.is_object() || !info.contains("update_seq"))
        return cloudFail(malformed("the database"));
    const std::string sequence = sequenceText(info["update_seq"]);
    auto epoch = zoneEpoch(zone);
    if (!epoch)
        return cloudFail(epoch.error());
    // The token holds the sequence twice: as a number to compare with, and in the server's own
    // spelling to send back.
    return ChangeToken{zone, *epoch, sequenceNumber(sequence), sequence};
}

// Can be repeated without harm. It creates the database if needed, keeps an epoch that is already
// there, and writes one only when zoneEpoch() reports the zone missing. An earlier call that
// stopped between the two writes is completed by the next one.
CloudResult<ChangeToken> RemoteBackend::saveZone(const ZoneId& zone) {
    const std::string database = "/" + databaseName(m_container, zone);
    auto made = send("PUT", database, std::nullopt);
    if (!made)
        return cloudFail(made.error());
    if (made->status != 201 && made->status != 202 && made->status != 412) // 412: it exists already
        return cloudFail(statusError(*made));
    auto existing = zoneEpoch(zone);
    // An existing epoch is left alone, since replacing it would invalidate the tokens and cursors
    // other clients hold. An error other than zoneNotFound ends here, because it does not show
    // that the document is missing.
    if (existing || !existing.error().is(CloudErrorCode::zoneNotFound))
        return existing ? fetchZone(zone) : cloudFail(existing.error());
    // A new epoch each time the zone is made, so no token of an earlier zone of this name reads this one.
    const json document = {{"container", m_container}, {"zone", zone.name}, {"epoch", std::to_string(randomEpoch())}};
    auto written = send("PUT", database + kZoneDocument, dump(document));
    if (!written)
        return cloudFail(written.error());
    if (written->status != 201 && written->status != 200 && written->status != 409) // 409: another client won
        return cloudFail(statusError(*written));
    // Reads the zone back instead of using the epoch drawn above: after a 409 the stored epoch is
    // the other client's, and that is the one the token must carry.
    return fetchZone(zone);
}

// The zone document goes with its database, so a later saveZone() draws a new epoch. A missing
// zone is reported as zoneNotFound, not as success.
std::optional<CloudError> RemoteBackend::deleteZone(const ZoneId& zone) {
    auto answer = send("DELETE", "/" + databaseName(m_container, zone), std::nullopt);
    if (!answer)
        return answer.error();
    if (answer->status == 404)
        return CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name);
    if (answer->status != 200 && answer->status != 202)
        return statusError(*answer);
    return std::nullopt;
}

// The documents of these ids as stored now; an id the server does not know, or holds deleted, has no revision.
CloudResult<std::map<std::string, RemoteBackend::Current>>
RemoteBackend::readCurrent(const ZoneId& zone, const std::vector<std::string>& ids) {
    std::map<std::string, Current> current;
    // No request is made for an empty list, so a missing zone goes unnoticed here. modifyZone()
    // depends on this to skip the read when it has nothing but blind saves.
    if (ids.empty())
        return current;
    auto answer =
        send("POST", "/" + databaseName(m_container, zone) + "/_all_docs?include_docs=true", dump(json{{"keys", ids}}));
    if (!answer)
        return cloudFail(answer.error());
    if (answer->status == 404)
        return cloudFail(CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name));
    if (answer->status != 200)
        return cloudFail(statusError(*answer));
    const json listing = json::parse(answer->body, nullptr, false);
    if (listing.is_discarded() || !listing.is_object() || !listing.contains("rows") || !listing["rows"].is_array())
        return cloudFail(malformed("_all_docs"));
    for (const auto& row : listing["rows"]) {
        if (!row.is_object() || !row.contains("key") || !row["key"].is_string())
            return cloudFail(malformed("_all_docs"));
        Current entry;
        auto doc = row.find("doc");
        // For an unknown or deleted id the row has no document object. The entry is still added,
        // with no revision, which readers take as "not there".
        if (doc != row.end() && doc->is_object()) {
            auto rev = doc->find("_rev");
            auto type = doc->find("type");
            if (rev != doc->end() && rev->is_string())
                entry.rev = rev->get<std::string>();
            if (type != doc->end() && type->is_string())
                entry.type = type->get<std::string>();
            entry.fields = decodeDocumentFields(*doc);
        }
        // Keyed by document id, not record name, so lookups have to go through documentId().
        current.insert_or_assign(row["key"].get<std::string>(), std::move(entry));
    }
    return current;
}

// Sends one request per zone and then builds the results in the order of `ids`, one for each,
// repeated ids included. A missing zone fails just its own records, while any other failure, such
// as a lost connection, is given to every id because the read as a whole is unreliable.
std::vector<CloudResult<Record>>
RemoteBackend::fetchRecords(const std::vector<RecordId>& ids,
                            const std::optional<std::vector<std::string>>& desiredKeys) {
    std::map<ZoneId, std::vector<std::string>> byZone;
    for (const auto& id : ids)
        byZone[id.zone].push_back(documentId(id.name));
    std::map<ZoneId, CloudResult<std::map<std::string, Current>>> read;
    for (const auto& [zone, documents] : byZone) {
        auto current = readCurrent(zone, documents);
        if (!current && !current.error().is(CloudErrorCode::zoneNotFound))
            return std::vector<CloudResult<Record>>(ids.size(), cloudFail(current.error()));
        read.emplace(zone, std::move(current));
    }
    std::vector<CloudResult<Record>> results;
    for (const auto& id : ids) {
        const auto& current = read.at(id.zone);
        const Current* found = nullptr;
        if (!current) { // a zone that is gone: not an absent record, so no caller takes it as done
            results.push_back(cloudFail(current.error()));
            continue;
        }
        // An entry without a revision stands for a document that was deleted or never written, so
        // it gives unknownItem just like a missing entry.
        if (auto entry = current->find(documentId(id.name)); entry != current->end() && entry->second.rev)
            found = &entry->second;
        if (!found)
            results.push_back(cloudFail(CloudError::make(CloudErrorCode::unknownItem, "unknown record " + id.name)));
        else
            results.push_back(Record::stored(found->type, id, *found->rev, onlyKeys(found->fields, desiredKeys)));
    }
    return results;
}

// Writes one zone's part of a modify: reads the documents, merges the changed keys, writes them in one request, and
// merges again whatever another writer changed in between. Results go into `saved` and `deleted` by the address of
// the caller's record or id; an error that ends the whole operation goes into `failure`.
void RemoteBackend::modifyZone(const ZoneId& zone, const std::vector<const Record*>& saves,
                               const std::vector<const RecordId*>& deletes,
                               std::map<const void*, CloudResult<Record>>& saved,
                               std::map<const void*, std::optional<CloudError>>& deleted,
                               std::optional<CloudError>& failure) {
    std::vector<const Record*> pendingSaves = saves;
    std::vector<const RecordId*> pendingDeletes = deletes;
    // A record the caller made itself (no change tag) is most likely new: it is first written as a new document,
    // which the server refuses (409) when one exists, and only then read and merged. Written blind to an absent or
    // deleted document, its changed keys are the whole merge. Merged writes are counted per record.
    std::set<const Record*> blind;
    for (const Record* record : saves)
        if (record->changeTag().empty())
            blind.insert(record);
    if (!blind.empty() && !deletes.empty()) {
        // A blind save that meets a stored document is written in a later request; the deletes wait for the saves,
        // so that the change feed has an operation's saves before its deletes, as the embedded store does.
        modifyZone(zone, saves, {}, saved, deleted, failure);
        if (!failure)
            modifyZone(zone, {}, deletes, saved, deleted, failure);
        return;
    }
    // Counts writes made on top of a document that was read, keyed by the caller's address. A
    // blind first write is not counted, so such a record still has its full kWriteAttempts after
    // meeting a conflict.
    std::map<const void*, int> merged;
    // Each round reads, merges and writes what is pending, and just the conflicts come back for
    // the next one. A new record whose id is taken goes like this: written blind, refused with
    // 409, read in round two, then merged and written with the stored revision. The loop ends
    // because every counted write brings a record nearer to kWriteAttempts.
    while (!pendingSaves.empty() || !pendingDeletes.empty()) {
        std::vector<std::string> ids;
        for (const Record* record : pendingSaves)
            if (!blind.contains(record))
                ids.push_back(documentId(record->id().name));
        for (const RecordId* id : pendingDeletes)
            ids.push_back(documentId(id->name));
        auto current = readCurrent(zone, ids);
        if (!current) {
            if (!current.error().is(CloudErrorCode::zoneNotFound)) {
                failure = current.error();
                return;
            }
            // A missing zone is an answer for each record, not a failure of the operation, so that
            // work in other zones goes on.
            for (const Record* record : pendingSaves)
                saved.insert_or_assign(record, cloudFail(current.error()));
            for (const RecordId* id : pendingDeletes)
                deleted.insert_or_assign(id, current.error());
            return;
        }

        // What each document of the request stands for: a save (with its merged record) or a delete.
        struct Write {
            const Record* save = nullptr;
            const RecordId* remove = nullptr;
            std::optional<Record> merged;
        };
        std::vector<Write> writes;
        json docs = json::array();
        for (const Record* record : pendingSaves) {
            const std::string id = documentId(record->id().name);
            // For a blind record this lookup inserts an empty entry, because its id was not read.
            // The empty entry has no revision, so the document is sent as a new one.
            const Current& stored = (*current)[id];
            // Changed keys only: what this writer did not set stays as another writer stored it.
            Fields fields = stored.rev ? stored.fields : Fields{};
            record->mergeInto(fields);
            docs.push_back(encodeDocument(id, stored.rev, record->type(), fields));
            // The record is kept with an empty change tag until the server's answer supplies the
            // new revision.
            writes.push_back({record, nullptr, Record::stored(record->type(), record->id(), {}, std::move(fields))});
            // erase() returns 1 for a record that was still blind, which skips the count and also
            // makes the next round read its document.
            if (!blind.erase(record))
                ++merged[record];
        }
        for (const RecordId* id : pendingDeletes) {
            const Current& stored = (*current)[documentId(id->name)];
            // With no revision there is nothing to delete, so the id gets its result at once and
            // no write is sent for it.
            if (!stored.rev) {
                deleted.insert_or_assign(id,
                                         CloudError::make(CloudErrorCode::unknownItem, "unknown record " + id->name));
                continue;
            }
            // Deleting is itself a write, of a tombstone with the revision that was read. If
            // someone changed the document since then, the server reports a conflict and the
            // delete goes round again.
            docs.push_back({{"_id", documentId(id->name)}, {"_rev", *stored.rev}, {"_deleted", true}});
            writes.push_back({nullptr, id, std::nullopt});
            ++merged[id];
        }
        // Cleared before sending, and refilled below with conflicts alone. Anything else left in
        // these lists would be written twice.
        pendingSaves.clear();
        pendingDeletes.clear();
        // Happens when the round held nothing but deletes of unknown records.
        if (writes.empty())
            return;

        auto answer = send("POST", "/" + databaseName(m_container, zone) + "/_bulk_docs", dump(json{{"docs", docs}}));
        if (!answer) {
            failure = answer.error();
            return;
        }
        if (answer->status == 404) {
            const CloudError missing = CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name);
            for (const auto& write : writes) {
                if (write.save)
                    saved.insert_or_assign(write.save, cloudFail(missing));
                else
                    deleted.insert_or_assign(write.remove, missing);
            }
            return;
        }
        if (answer->status == 413 && writes.size() > 1) {
            // The request as a whole is too large, not any one record: the caller sends fewer at a time.
            failure = CloudError::limitExceeded(false);
            return;
        }
        if (answer->status != 201 && answer->status != 200) {
            failure = statusError(*answer);
            return;
        }
        const json results = json::parse(answer->body, nullptr, false);
        // Results are matched to writes by position, so a list of another length cannot be
        // assigned to records at all.
        if (results.is_discarded() || !results.is_array() || results.size() != writes.size()) {
            failure = malformed("_bulk_docs");
            return;
        }
        for (std::size_t i = 0; i < writes.size(); ++i) {
            Write& write = writes[i];
            const json& result = results[i];
            std::optional<std::string> rev;
            const DocumentProblem problem = documentProblem(result);
            if (problem.kind == DocumentProblem::none)
                rev = result["rev"].get<std::string>();
            const void* key = write.save ? static_cast<const void*>(write.save) : write.remove;
            // A conflict is retried while this record has counted writes left. On the next round
            // the document is read again, so the merge starts from what the other writer stored.
            if (problem.kind == DocumentProblem::conflict && merged[key] < kWriteAttempts) {
                if (write.save)
                    pendingSaves.push_back(write.save);
                else
                    pendingDeletes.push_back(write.remove);
                continue;
            }
            std::optional<CloudError> error;
            if (problem.kind == DocumentProblem::conflict) {
                // Other writers kept changing the document: not a verdict on the record, so the caller keeps it
                // and tries again later, as with a busy embedded store.
                error = CloudError::retryAfter(CloudErrorCode::zoneBusy, kContendedRetrySeconds);
                error->description =
                    "cloud server: " + problem.text + " after " + std::to_string(kWriteAttempts) + " merged writes";
            } else if (problem.kind != DocumentProblem::none)
                error =
                    CloudError::make(problem.kind == DocumentProblem::forbidden ? CloudErrorCode::permissionFailure
                                                                                : CloudErrorCode::serverRejectedRequest,
                                     "cloud server: " + problem.text);
            // For a delete, an empty error in the map means success.
            if (write.remove) {
                deleted.insert_or_assign(write.remove, error);
                continue;
            }
            if (error)
                saved.insert_or_assign(write.save, cloudFail(*error));
            else
                saved.insert_or_assign(
                    write.save, Record::stored(write.merged->type(), write.merged->id(), *rev, write.merged->fields()));
        }
    }
}

// Sorts the work by zone and has modifyZone() write one zone after another. The maps are keyed by
// the addresses of elements in `saves` and `deletes`, so both vectors must stay unchanged until
// the results are collected. A failure returns at once, without results for single records.
CloudResult<ModifyOutcome> RemoteBackend::modifyRecords(const std::vector<Record>& saves,
                                                        const std::vector<RecordId>& deletes) {
    std::map<ZoneId, std::pair<std::vector<const Record*>, std::vector<const RecordId*>>> byZone;
    for (const auto& record : saves)
        byZone[record.id().zone].first.push_back(&record);
    for (const auto& id : deletes)
        byZone[id.zone].second.push_back(&id);
    std::map<const void*, CloudResult<Record>> saved;
    std::map<const void*, std::optional<CloudError>> deleted;
    for (const auto& [zone, work] : byZone) {
        std::optional<CloudError> failure;
        modifyZone(zone, work.first, work.second, saved, deleted, failure);
        if (failure)
            return cloudFail(*failure);
    }
    ModifyOutcome outcome;
    // at() relies on modifyZone() leaving an entry for every record and id it was given whenever
    // it sets no failure. A new way out of that method must keep to this, or at() throws here.
    for (const auto& record : saves)
        outcome.saved.push_back(std::move(saved.at(&record)));
    for (const auto& id : deletes)
        outcome.deleted.push_back(std::move(deleted.at(&id)));
    return outcome;
}

CloudResult<ChangePage> RemoteBackend::fetchChanges(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                                    const std::optional<std::vector<std::string>>& desiredKeys,
                                                    std::size_t pageSize) {
    // With a page size of 0, the fallback for moreComing below would hold even for an empty page,
    // and a reader would go on asking without end.
    pageSize = std::max<std::size_t>(pageSize, 1);
    // Read before the feed, because the caller's token is judged against this epoch and the new
    // token is stamped with it.
    auto epoch = zoneEpoch(zone);
    if (!epoch)
        return cloudFail(epoch.error());
    if (auto refusal = changeTokenRefusal(zone, since, *epoch))
        return cloudFail(std::move(*refusal));
    // The server's own spelling is preferred: a token with "12-abc" sends that, one with just the
    // number sends "12". Without a token the feed is read from its start, "0".
    const std::string from =
        since ? (since->serverSequence.empty() ? std::to_string(since->sequence) : since->serverSequence) : "0";
    auto answer = send("GET",
                       "/" + databaseName(m_container, zone) + "/_changes?since=" + percentEncodedParameter(from) +
                           "&include_docs=true&limit=" + std::to_string(pageSize) + "&style=main_only",
                       std::nullopt);
    if (!answer)
        return cloudFail(answer.error());
    if (answer->status == 404)
        return cloudFail(CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name));
    if (answer->status == 400) // a sequence the server no longer reads
        return cloudFail(CloudError::make(CloudErrorCode::changeTokenExpired, "change token refused"));
    if (answer->status != 200)
        return cloudFail(statusError(*answer));
    const json feed = json::parse(answer->body, nullptr, false);
    if (feed.is_discarded() || !feed.is_object() || !feed.contains("results") || !feed["results"].is_array() ||
        !feed.contains("last_seq"))
        return cloudFail(malformed("_changes"));
    const std::string last = sequenceText(feed["last_seq"]);
    if (last.empty())
        return cloudFail(malformed("_changes"));

    ChangePage page;
    for (const auto& change : feed["results"]) {
        if (!change.is_object() || !change.contains("id") || !change["id"].is_string())
            return cloudFail(malformed("_changes"));
        const auto& id = change["id"].get_ref<const std::string&>();
        // Design documents belong to the database itself and are not records.
        if (id.starts_with("_design/"))
            continue;
        RecordId recordId{recordName(id), zone};
        auto deletedFlag = change.find("deleted");
        if (deletedFlag != change.end() && deletedFlag->is_boolean() && deletedFlag->get<bool>()) {
            if (since) // without a token nothing was seen, so there is nothing to report deleted
                page.changes.emplace_back(std::move(recordId));
            continue;
        }
        auto doc = change.find("doc");
        // A change without its document fails the page instead of being skipped, since the token
        // would otherwise move the reader past a record it did not get.
        if (doc == change.end() || !doc->is_object() || !doc->contains("_rev") || !(*doc)["_rev"].is_string())
            return cloudFail(malformed("_changes"));
        std::string type =
            doc->contains("type") && (*doc)["type"].is_string() ? (*doc)["type"].get<std::string>() : std::string();
        page.changes.emplace_back(Record::stored(std::move(type), std::move(recordId),
                                                 (*doc)["_rev"].get<std::string>(),
                                                 onlyKeys(decodeDocumentFields(*doc), desiredKeys)));
    }
    // The token is the server's own last sequence of this page, and only once all of it is read: a page cut short
    // above returns no token, so no reader is handed a position past what it received.
    page.token = ChangeToken{zone, *epoch, sequenceNumber(last), last};
    // A server that does not report "pending" is judged by whether the page is full. With a size
    // of 100 and exactly 100 results, moreComing is true and the next page may be empty. The raw
    // results are counted because design documents and deletions may have been left out of
    // page.changes.
    if (auto pending = feed.find("pending"); pending != feed.end() && pending->is_number_unsigned())
        page.moreComing = pending->get<std::uint64_t>() > 0;
    else
        page.moreComing = feed["results"].size() >= pageSize;
    return page;
}

// Walks the change feed from `since` to its end, handing each change to `each`, and returns the
// last position. Answers from `each` other than true stop the walk as malformed. With 2500 changes
// and pages of 1000 it sends three requests; with exactly 2000 it also sends three, the last one
// coming back empty.
CloudResult<std::string> RemoteBackend::readChanges(const ZoneId& zone, std::string since, bool withDocuments,
                                                    const std::function<bool(const json&)>& each) {
    for (;;) {
        auto answer = send("GET",
                           "/" + databaseName(m_container, zone) + "/_changes?since=" + percentEncodedParameter(since) +
                               (withDocuments ? "&include_docs=true" : "") + "&limit=" + std::to_string(kZoneReadPage) +
                               "&style=main_only",
                           std::nullopt);
        if (!answer)
            return cloudFail(answer.error());
        if (answer->status == 404)
            return cloudFail(CloudError::make(CloudErrorCode::zoneNotFound, "zone not found: " + zone.name));
        if (answer->status != 200)
            return cloudFail(statusError(*answer));
        const json feed = json::parse(answer->body, nullptr, false);
        if (feed.is_discarded() || !feed.is_object() || !feed.contains("results") || !feed["results"].is_array() ||
            !feed.contains("last_seq"))
            return cloudFail(malformed("_changes"));
        // "id" and "seq" are checked before `each` is called, so the callbacks can index them
        // directly; on a const JSON object, indexing a missing key is undefined.
        for (const auto& change : feed["results"])
            if (!change.is_object() || !change.contains("id") || !change["id"].is_string() || !change.contains("seq") ||
                !each(change))
                return cloudFail(malformed("_changes"));
        since = sequenceText(feed["last_seq"]);
        // A short page is the end of the feed. An empty position also ends the walk, since there
        // is nowhere to continue from.
        if (feed["results"].size() < kZoneReadPage || since.empty())
            return since;
    }
}

// Every record of the zone as of `snapshot` (unpinned: as of now, which `snapshot` then holds), from the change
// feed, where each document stands once at its latest change; records changed after the snapshot are left out.
CloudResult<std::vector<Record>> RemoteBackend::readZone(const ZoneId& zone, std::uint64_t& snapshot, bool pinned,
                                                         std::string* lastSequence) {
    std::vector<Record> records;
    std::uint64_t newest = 0;
    auto last = readChanges(zone, "0", true, [&](const json& change) {
        const std::uint64_t sequence = sequenceNumber(sequenceText(change["seq"]));
        // Counted before anything is filtered out, so the snapshot also covers deletions and
        // design documents.
        newest = std::max(newest, sequence);
        const auto& id = change["id"].get_ref<const std::string&>();
        auto doc = change.find("doc");
        // With a snapshot of 40, a record last changed at 38 is kept and one changed at 45 is left
        // out. The feed holds no earlier state of that record, so it cannot be shown as it was at
        // 40.
        if (id.starts_with("_design/") || change.value("deleted", false) == true || doc == change.end() ||
            !doc->is_object() || (pinned && sequence > snapshot))
            return true;
        records.push_back(Record::stored(doc->value("type", std::string()), RecordId{recordName(id), zone},
                                         doc->value("_rev", std::string()), decodeDocumentFields(*doc)));
        return true;
    });
    if (!last)
        return cloudFail(last.error());
    if (!pinned)
        snapshot = newest;
    if (lastSequence)
        *lastSequence = *last;
    return records;
}

// The records changed after a sequence, by name, without their bodies.
CloudResult<std::set<std::string>> RemoteBackend::changedSince(const ZoneId& zone, std::string since) {
    std::set<std::string> names;
    auto last = readChanges(zone, std::move(since), false, [&](const json& change) {
        names.insert(recordName(change["id"].get_ref<const std::string&>()));
        return true;
    });
    if (!last)
        return cloudFail(last.error());
    return names;
}

// The matching records of a query as of its snapshot, in its order, kept for the pages after the first: each page
// of the zone read again would make a first sync quadratic in the zone's size.
struct RemoteBackend::QueryRead {
    struct Entry {
        std::optional<double> key;
        Record record;
    };
    ZoneId zone;
    std::uint64_t epoch = 0;
    std::uint64_t snapshot = 0;
    std::string sequence; // the server's own spelling of the snapshot
    std::string recordType;
    Predicate predicate; // the query's own node, by identity: a cursor carries its query's predicate
    std::optional<SortDescriptor> sort;
    std::vector<Entry> entries;

    // Tells whether this read can supply the next page of a query. An equal predicate built anew
    // has another node and does not match; the zone is then read again at the same snapshot. The
    // page limit and desiredKeys are not compared, since they are applied to each page separately.
    bool serves(const ZoneId& otherZone, std::uint64_t otherEpoch, std::uint64_t otherSnapshot,
                const Query& query) const {
        const bool sameSort = sort.has_value() == query.sort.has_value() &&
                              (!sort || (sort->field == query.sort->field && sort->ascending == query.sort->ascending));
        return zone == otherZone && epoch == otherEpoch && snapshot == otherSnapshot &&
               recordType == query.recordType && &predicate.node() == &query.predicate.node() && sameSort;
    }
};

// The first page reads the whole zone, filters and sorts it, and fixes the snapshot; later pages
// continue from the kept read or rebuild it at that snapshot. With 250 matches and a limit of 100
// the pages hold 100, 100 and 50 records, and the third has no cursor.
CloudResult<QueryPage> RemoteBackend::query(const ZoneId& zone, const Query& query,
                                            const std::optional<QueryCursor>& cursor, std::size_t limit) {
    if (limit == 0)
        limit = kQueryPageSize;
    std::optional<QueryPosition> after;
    if (cursor) {
        after = QueryPosition::decode(cursor->position);
        if (!after || cursor->zone != zone)
            return cloudFail(CloudError::make(CloudErrorCode::invalidArguments, "not a cursor of this zone"));
    }
    auto epoch = zoneEpoch(zone);
    if (!epoch)
        return cloudFail(epoch.error());
    // Sequences start over when a zone is made again, so a snapshot number from the earlier one
    // would mean nothing here.
    if (after && after->epoch != *epoch)
        return cloudFail(CloudError::make(CloudErrorCode::changeTokenExpired, "the zone was made again"));
    // A first query starts with snapshot 0, which readZone() replaces with the newest sequence it
    // sees. A later page keeps the snapshot from its cursor.
    QueryPosition position{*epoch, after ? after->snapshot : 0, {}, std::nullopt};
    const bool ascending = query.sort && query.sort->ascending;
    if (after && m_queryRead && m_queryRead->serves(zone, *epoch, after->snapshot, query)) {
        // As a page read from the zone would: what changed after the snapshot is left out.
        auto changed = changedSince(zone, m_queryRead->sequence);
        if (!changed)
            return cloudFail(changed.error());
        if (!changed->empty())
            std::erase_if(m_queryRead->entries,
                          [&](const QueryRead::Entry& entry) { return changed->contains(entry.record.id().name); });
    } else {
        // One read is kept at a time. It is released before the new one is loaded, so two whole
        // zones are not held at once and a failed read leaves nothing behind.
        m_queryRead.reset();
        std::string sequence;
        auto all = readZone(zone, position.snapshot, after.has_value(), &sequence);
        if (!all)
            return cloudFail(all.error());
        if (after) // pinned to an older snapshot: later changes are filtered by sequence already
            sequence = std::to_string(after->snapshot);
        auto read = std::make_unique<QueryRead>(QueryRead{
            zone, *epoch, position.snapshot, std::move(sequence), query.recordType, query.predicate, query.sort, {}});
        for (auto& record : *all)
            if (record.type() == query.recordType && query.predicate.matches(record, searchIndex(record)))
                read->entries.push_back({sortKey(record, query.sort), std::move(record)});
        // Must be the same comparison and direction as in the partition_point below, which finds
        // the start of a page correctly just when the entries are in that order.
        std::sort(read->entries.begin(), read->entries.end(), [&](const auto& a, const auto& b) {
            return comesBefore(a.key, a.record.id().name, b.key, b.record.id().name, ascending);
        });
        m_queryRead = std::move(read);
    }
    auto& entries = m_queryRead->entries;
    auto from = entries.begin();
    if (after)
        from = std::partition_point(entries.begin(), entries.end(), [&](const QueryRead::Entry& entry) {
            return !comesBefore(after->key, after->name, entry.key, entry.record.id().name, ascending);
        });
    QueryPage page;
    const auto available = static_cast<std::size_t>(entries.end() - from);
    const auto to = from + static_cast<std::ptrdiff_t>(std::min(available, limit));
    // Pages get copies cut down to the desired keys, while the kept entries hold all their fields
    // for the pages to come.
    for (auto entry = from; entry != to; ++entry)
        page.records.push_back(Record::stored(entry->record.type(), entry->record.id(), entry->record.changeTag(),
                                              onlyKeys(entry->record.fields(), query.desiredKeys)));
    // Entries remain, and limit is at least 1 by now, so the page has at least one record and both
    // back() and to - 1 are valid.
    if (to != entries.end()) {
        position.name = page.records.back().id().name;
        position.key = (to - 1)->key;
        page.cursor = QueryCursor{zone, query, position.encode()};
    } else {
        // This ends the life of `entries` and its iterators, so nothing after this line may use
        // them; the page holds its own records.
        m_queryRead.reset(); // the last page: nothing to keep
    }
    return page;
}

} // namespace tarvel::cloud
