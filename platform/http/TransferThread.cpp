/*
 * Runs HTTP transfers with libcurl on one detached network thread. The public calls only put a
 * command in a locked inbox and wake the loop, which takes commands in order, lets curl work and
 * reports through the Events callbacks, so these run on the network thread. A started Transfer
 * sits in the running map until finish takes it out and calls complete. With waitsAfterResponse
 * the body is held back after the response event until resume arrives. Only the inbox is locked:
 * once posted, a Transfer belongs to the network thread.
 */
#include "platform/http/TransferThread.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pthread.h>

#include "platform/foundation/Localization.h"
#include "platform/http/URLError.h"
#include "platform/support/Check.h"
#include "platform/support/Handle.h"

namespace tarvel::platform {

namespace {

using CurlEasy = Handle<CURL, curl_easy_cleanup>;
using CurlMulti = Handle<CURLM, curl_multi_cleanup>;
using CurlShare = Handle<CURLSH, curl_share_cleanup>;
using CurlList = Handle<curl_slist, curl_slist_free_all>;

constexpr const char* kUserAgent = "Tarvel/1.0";
constexpr long kMaximumConnectionsPerHost = 6;
// How long the loop waits with no transfer: a command wakes it, and curl's own timers shorten the wait when it has
// any, so this only bounds a wait that nothing needs to end. A second's look here woke the program every second
// while it sat idle.
constexpr int kWaitWithoutTransfersMs = 24 * 60 * 60 * 1000;
// An upper bound: curl_multi_poll returns earlier on socket activity, a curl timer or a wakeup.
constexpr int kWaitWithTransfersMs = 1000;
constexpr long kMaximumRedirects = 16;
constexpr const char* kAllowedProtocols = "http,https";

// No interface but loopback is up: name and connect failures then mean the machine is offline.
bool machineIsOffline() {
    ifaddrs* list = nullptr;
    // With no list to judge by, the answer is "not offline", so finish does not pass the failure
    // on as an offline one.
    if (getifaddrs(&list) != 0)
        return false;
    bool online = false;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // IFF_UP alone is not enough, since an interface can be enabled without a working link.
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK))
            online = true;
    }
    freeifaddrs(list);
    return !online;
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host.starts_with("127.") || host == "[::1]" || host == "::1";
}

// curl 7.88 reports a header past its limit as running out of memory, without a message, and that is the only
// allocation failure a server can cause before the head is in; later versions have a code of their own.
bool isHeaderTooLarge(CURLcode result, bool headReceived) {
    constexpr int kCurlTooLarge = 100; // CURLE_TOO_LARGE, from curl 8.6
    // Once the head is in, running out of memory no longer points at the header, and finish treats
    // it like other curl failures.
    return static_cast<int>(result) == kCurlTooLarge || (result == CURLE_OUT_OF_MEMORY && !headReceived);
}

// Strips the line end as well, since curl hands over header lines with it. The result is a copy
// because curl's buffer is only valid during the callback.
std::string trimmedHeaderPart(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

// Cookies shared by the transfers that name this jar. No lock callbacks are set on the share, so
// those transfers must all be performed on one thread, which the single loop sees to.
struct TransferThread::CookieJar {
    CurlShare share{curl_share_init()};
    CookieJar() { curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE); }
};

namespace {

// Everything one request needs until complete is called. curl holds raw pointers to this object,
// its errorText, its header list and the request body, so it stays behind a unique_ptr and must
// keep its address while the transfer runs.
struct Transfer {
    TransferThread::TaskIdentifier task = 0;
    URLRequest request;
    TransferThread::Options options;
    TransferThread::Events events;
    // Declared after options and so destroyed before it: the handle lets go of the cookie share
    // while options still holds its cookieJar.
    CurlEasy easy{curl_easy_init()};
    CurlList headers;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<HTTPURLResponse> response;
    std::string body;
    // Kept apart from body.size(), because a streaming transfer leaves body empty and still has to
    // respect the cap.
    std::size_t received = 0;
    // Means that body bytes must not be taken yet; paused means that curl has in fact been told to
    // stop. A resume can come between the two, and then there is nothing to unpause.
    bool waitingForVerdict = false;
    bool paused = false;
    bool tooLarge = false;
    bool outOfMemory = false; // the body could not grow
    bool conflictingLength = false;
    char errorText[CURL_ERROR_SIZE] = {};

    Transfer(TransferThread::TaskIdentifier id, URLRequest r, TransferThread::Options o, TransferThread::Events e)
        : task(id), request(std::move(r)), options(std::move(o)), events(std::move(e)) {}

    // Fixes the head and announces it once. The blank line, the first body bytes or finish may be
    // the first to show that the head is final, so later calls return at the test.
    void takeHead() {
        if (response)
            return;
        char* effective = nullptr;
        curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
        auto url = effective ? URL::make(effective) : std::nullopt;
        response = HTTPURLResponse{.url = url.value_or(request.url), .statusCode = status, .headerFields = fields};
        waitingForVerdict = options.waitsAfterResponse;
        if (events.response)
            events.response(*response);
    }
};

// The first coding a Content-Encoding names that curl here does not decode, as written; nothing when it knows them
// all, and a failed decoding is then a damaged answer.
std::optional<std::string> unreadableContentEncoding(const std::vector<std::pair<std::string, std::string>>& fields) {
    const auto* info = curl_version_info(CURLVERSION_NOW);
    for (const auto& [name, value] : fields) {
        if (!headerNameEquals(name, "Content-Encoding"))
            continue;
        // "gzip, Foo" gives "gzip", which is known, then "foo", which is returned. The end is
        // clamped to the size when no comma is left, and the next start then lies past it and ends
        // the loop.
        for (std::size_t start = 0; start <= value.size();) {
            const auto end = std::min(value.find(',', start), value.size());
            std::string coding;
            for (const char c : value.substr(start, end - start))
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    coding.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            start = end + 1;
            // An empty piece, as after a trailing comma, names no coding. Brotli and zstd depend
            // on how the curl library in use was built.
            const bool known = coding.empty() || coding == "identity" || coding == "gzip" || coding == "x-gzip" ||
                               coding == "deflate" || (coding == "br" && (info->features & CURL_VERSION_BROTLI)) ||
                               (coding == "zstd" && (info->features & CURL_VERSION_ZSTD));
            if (!known)
                return coding;
        }
    }
    return std::nullopt;
}

// Whether the head gives two different lengths for its body (two fields, or one listing two values): which one
// frames the body is then a guess, and an answer read by a guess may be another answer's start or end.
bool hasConflictingContentLength(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::optional<std::string> first;
    for (const auto& [name, value] : fields) {
        if (!headerNameEquals(name, "Content-Length"))
            continue;
        // "10, 12" gives "10" as the first length and then "12", a conflict; "10, 10" gives none.
        // The comparison is by text, across all Content-Length fields of the head.
        for (std::size_t start = 0; start <= value.size();) {
            const auto end = std::min(value.find(',', start), value.size());
            const auto length = trimmedHeaderPart(std::string_view(value).substr(start, end - start));
            start = end + 1;
            if (!first)
                first = length;
            else if (length != *first)
                return true;
        }
    }
    return false;
}

// curl calls this once for each header line. Any return value but the full length makes curl end
// the transfer.
size_t onHeaderLine(char* bytes, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(bytes, size * count);
    if (line.starts_with("HTTP/")) {
        // Every answer of a redirect chain starts again; only the last one's head is kept.
        transfer.fields.clear();
        const auto space = line.find(' ');
        // "HTTP/1.1 404 Not Found" has its first space at 8, so the three characters from 9 give
        // 404. A status line without a space gives 0.
        transfer.status = space == line.npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line == "\r\n" || line == "\n") {
        const bool informational = transfer.status >= 100 && transfer.status < 200;
        // A 3xx with a Location is left open here, because curl may go on to another answer. If it
        // does not, onBody or finish takes this head.
        const bool followed = transfer.status >= 300 && transfer.status < 400 &&
                              std::any_of(transfer.fields.begin(), transfer.fields.end(),
                                          [](const auto& field) { return headerNameEquals(field.first, "Location"); });
        if (!informational && !followed && hasConflictingContentLength(transfer.fields)) {
            transfer.conflictingLength = true;
            return 0; // ends the transfer before any of the body is taken
        }
        if (!informational && !followed)
            transfer.takeHead();
    } else if (const auto colon = line.find(':'); colon != line.npos) {
        transfer.fields.emplace_back(trimmedHeaderPart(line.substr(0, colon)),
                                     trimmedHeaderPart(line.substr(colon + 1)));
    }
    return size * count;
}

size_t onBody(char* bytes, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    transfer.takeHead();
    // Must come before the bytes are counted: they arrive a second time after the unpause and
    // would otherwise count twice toward the cap.
    if (transfer.waitingForVerdict) {
        transfer.paused = true;
        return CURL_WRITEFUNC_PAUSE; // curl hands the same bytes again after the unpause
    }
    transfer.received += length;
    // A body of exactly maximumBodySize passes; one byte more fails. The flag is needed because
    // curl reports the 0 only as a write error, and finish has to tell the causes apart.
    if (transfer.received > transfer.request.maximumBodySize) {
        transfer.tooLarge = true;
        return 0;
    }
    if (transfer.options.streams) {
        if (transfer.events.data)
            transfer.events.data(std::string_view(bytes, length));
    } else {
        try {
            transfer.body.append(bytes, length);
        } catch (const std::bad_alloc&) { // no exception may cross curl's C frames
            transfer.outOfMemory = true;
            return 0;
        }
    }
    return length;
}

// Sets up the handle before it joins the multi. The transfer must already be at its final address,
// since that address is stored in the handle.
void configure(Transfer& transfer) {
    CURL* easy = transfer.easy.get();
    const URLRequest& request = transfer.request;
    // Lets the loop get from a finished easy handle back to its Transfer.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    // The temporary string is enough, as curl copies string options. POSTFIELDS and HTTPHEADER
    // below are not copied.
    curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    // Keeps curl from using signals for timeouts, which does not go well with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    // Redirects have a list of their own, so a Location cannot lead to another kind of URL.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followsRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L); // credentials stay with the first host
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
    // Idle limits, not a total one: a slow but steady download of a large feed must not fail.
    const long idle = std::max<long>(1, static_cast<long>(request.timeoutInterval.count()));
    // At least 1, because curl reads 0 as its own default connect timeout.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, idle);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded up: 1500 ms gives 2499 / 1000 = 2. A transfer slower than one byte
    // per second for that long is ended.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (idle + 999) / 1000));
    if (request.maximumDuration)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         std::max<long>(1, static_cast<long>(request.maximumDuration->count())));
    // A declared length past the cap fails before the body; the body itself is counted as it is decoded.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumBodySize));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);

    const std::string& method = request.method;
    // A body set on a GET or HEAD request is not sent.
    const bool sendsBody = request.body && method != "GET" && method != "HEAD";
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // NOBODY also tells curl not to expect a body; changing only the method word would leave
        // it waiting for one.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        // Replaces only the word sent. With a body, POSTFIELDS below makes curl act as for a POST,
        // still under this method's name.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sendsBody || method == "POST") {
        const std::string& body = request.body ? *request.body : transfer.body; // body: empty here
        // The explicit size lets the body contain zero bytes, and makes a POST without a body send
        // length 0. curl reads the data in place, so the request must stay unchanged until the
        // transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }

    curl_slist* list = nullptr;
    // curl takes "Name:" as an order to leave the header out; "Name;" is its form for sending one
    // with an empty value.
    for (const auto& [name, value] : request.headerFields())
        list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
    if ((sendsBody || method == "POST") && !request.value("Content-Type"))
        list = curl_slist_append(list, "Content-Type:"); // curl would otherwise claim a form
    list = curl_slist_append(list, "Expect:");           // no 100-continue round trip before a body
    // curl keeps only the pointer, so the transfer owns the list for as long as the handle may
    // read it.
    transfer.headers.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    if (transfer.options.cookieJar && request.handlesCookies) {
        curl_easy_setopt(easy, CURLOPT_SHARE, transfer.options.cookieJar->share.get());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the engine on, with nothing read from disk
    }
}

} // namespace

// The network thread's state and its inbox. Other threads may only call post; the handlers and
// finish belong to the loop's thread.
struct TransferThread::Loop {
    struct Start {
        std::unique_ptr<Transfer> transfer;
    };
    struct Resume {
        TaskIdentifier task;
    };
    struct Cancel {
        TaskIdentifier task;
    };
    using Command = std::variant<Start, Resume, Cancel>;

    CurlMulti multi{curl_multi_init()};
    std::mutex lock;
    std::deque<Command> inbox;                                   // lock
    std::map<TaskIdentifier, std::unique_ptr<Transfer>> running; // network thread only

    // The wakeup comes after the command is in the inbox. If the loop is not waiting yet, curl
    // remembers the wakeup and the next poll returns at once, so no command is left lying.
    void post(Command command) {
        {
            std::lock_guard guard(lock);
            inbox.push_back(std::move(command));
        }
        curl_multi_wakeup(multi.get());
    }

    void run() {
        pthread_setname_np(pthread_self(), "network");
        for (;;) {
            std::deque<Command> commands;
            {
                std::lock_guard guard(lock);
                // The swap keeps the lock short and leaves it free while handlers run, so an event
                // callback may itself call start, resume or cancel without a deadlock.
                commands.swap(inbox);
            }
            for (auto& command : commands)
                std::visit([this](auto& c) { handle(c); }, command);
            int active = 0;
            curl_multi_perform(multi.get(), &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                // The result goes by value, because finish removes the handle and message is not
                // valid after that.
                finish(transfer->task, message->data.result);
            }
            curl_multi_poll(multi.get(), nullptr, 0, running.empty() ? kWaitWithoutTransfersMs : kWaitWithTransfersMs,
                            nullptr);
        }
    }

    // A refused request never enters running, so its complete is called right here and a later
    // cancel finds nothing. complete is called without a test, unlike response and data, so the
    // caller must set it.
    void handle(Start& start) {
        auto& transfer = *start.transfer;
        if (!transfer.easy || !transfer.request.isSendable()) {
            transfer.events.complete(std::nullopt, std::nullopt, urlError(URLErrorCode::badURL, "unsafe request"));
            return;
        }
        configure(transfer);
        // Fetched before the move, which empties start.transfer. Task identifiers must be unique
        // among running transfers, because emplace does not replace an existing entry.
        CURL* easy = transfer.easy.get();
        running.emplace(transfer.task, std::move(start.transfer));
        curl_multi_add_handle(multi.get(), easy);
    }

    // Belongs after the response event: a resume handled before the head is in has no effect,
    // since takeHead sets waitingForVerdict later. Tasks that have already ended are ignored.
    void handle(Resume& resume) {
        auto found = running.find(resume.task);
        if (found == running.end())
            return;
        auto& transfer = *found->second;
        // Both flags are cleared before the unpause, because curl may call onBody from inside
        // curl_easy_pause, and it would pause again.
        transfer.waitingForVerdict = false;
        if (transfer.paused) {
            transfer.paused = false;
            curl_easy_pause(transfer.easy.get(), CURLPAUSE_CONT);
        }
    }

    // A cancelled task still gets its complete, with an error made from this code. If it has
    // already finished, nothing happens.
    void handle(Cancel& cancel) { finish(cancel.task, CURLE_ABORTED_BY_CALLBACK); }

    // Ends a transfer on success, failure or cancel. Taking it out of running first makes complete
    // come once, even if a cancel for the same task is still in the inbox.
    void finish(TaskIdentifier task, CURLcode result) {
        auto found = running.find(task);
        if (found == running.end())
            return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        running.erase(found);
        // Must precede the destruction of the easy handle at the end of this function.
        curl_multi_remove_handle(multi.get(), transfer->easy.get());

        std::optional<Error> error;
        // The transfer's own flags are asked before the curl result, which for a callback that
        // stopped the transfer is just a write error.
        if (transfer->conflictingLength) {
            error = urlError(URLErrorCode::badServerResponse,
                             "two different Content-Length values (" + transfer->request.url.absoluteString() + ")");
            error->message = localizedString("The server's answer gives two different lengths, so it cannot be read.");
        } else if (transfer->tooLarge) {
            error = urlError(URLErrorCode::dataLengthExceedsMaximum, transfer->request.url.absoluteString());
        } else if (transfer->outOfMemory) {
            error = urlError(URLErrorCode::dataLengthExceedsMaximum, transfer->request.url.absoluteString());
            error->message = "not enough memory for the answer";
        } else if (isHeaderTooLarge(result, transfer->response.has_value())) {
            error = urlError(URLErrorCode::badServerResponse, std::string(curl_easy_strerror(result)) + " (" +
                                                                  transfer->request.url.absoluteString() + ")");
            error->message = "response header too large";
        } else if (result != CURLE_OK) {
            const std::string host = transfer->request.url.host();
            std::string detail = std::string(curl_easy_strerror(result)) + ": " +
                                 (transfer->errorText[0] ? transfer->errorText : "") + " (" +
                                 transfer->request.url.absoluteString() + ")";
            // Only resolve and connect failures are checked, so an interface that goes down later
            // does not relabel, say, a timeout.
            const bool offline = (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT) &&
                                 !isLoopbackHost(host) && machineIsOffline();
            error = urlErrorFromCurl(result, std::move(detail), offline);
            if (isURLError(*error, URLErrorCode::cannotDecodeContentData))
                if (auto encoding = unreadableContentEncoding(transfer->fields))
                    error->message =
                        "the server's answer is compressed in a way this program cannot read (" + *encoding + ")";
        } else {
            // Also covers a redirect that was not followed and had no body. Such answers complete
            // without waiting for a resume.
            transfer->takeHead(); // an answer without a body
        }
        std::optional<std::string> body;
        // A failed transfer hands over no partial body, and a streaming one has already passed its
        // bytes to data.
        if (!error && !transfer->options.streams)
            body = std::move(transfer->body);
        // The response goes along even with an error, if the head had arrived by then.
        transfer->events.complete(std::move(body), transfer->response, std::move(error));
    }
};

TransferThread::TransferThread() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Only after curl_global_init, since building the Loop creates the multi handle. It is not
    // deleted, because the detached thread goes on using it.
    m_loop = new Loop;
    TARVEL_CHECK(m_loop->multi);
    curl_multi_setopt(m_loop->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, kMaximumConnectionsPerHost);
    // Started last, so the loop sees a checked multi with its connection limit set.
    std::thread([loop = m_loop] { loop->run(); }).detach();
}

TransferThread& TransferThread::shared() {
    static TransferThread* thread = new TransferThread; // the thread never ends, so neither may what it uses
    return *thread;
}

std::shared_ptr<TransferThread::CookieJar> TransferThread::makeCookieJar() {
    shared(); // curl_global_init before the first share
    return std::make_shared<CookieJar>();
}

// Builds the Transfer, easy handle included, on the caller's thread; a handle that could not be
// created is reported later by the loop through complete.
void TransferThread::start(TaskIdentifier task, URLRequest request, Options options, Events events) {
    m_loop->post(
        Loop::Start{std::make_unique<Transfer>(task, std::move(request), std::move(options), std::move(events))});
}

void TransferThread::resume(TaskIdentifier task) {
    m_loop->post(Loop::Resume{task});
}

// Returns before the transfer has stopped, so events may still arrive until the loop handles the
// command.
void TransferThread::cancel(TaskIdentifier task) {
    m_loop->post(Loop::Cancel{task});
}

} // namespace tarvel::platform
