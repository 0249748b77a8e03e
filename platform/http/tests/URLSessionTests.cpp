/*
 * Runs real transfers through URLSession against servers on the loopback interface and checks
 * redirects, limits, refusals, cancellation and the threads involved. Most tests script a
 * FakeServer, call send(), which blocks until the completion fulfils a promise, and then compare
 * the Outcome with what the server was asked. RawAnswer takes over where the bytes of the answer
 * must contradict each other. The tests use the one shared session, so within a process its cookie
 * jar and callback queue carry over between them.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/http/URLError.h"
#include "platform/http/URLSession.h"
#include "platform/testsupport/FakeServer.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

// The three completion arguments, kept together so that they can travel through one promise.
struct Outcome {
    std::optional<std::string> data;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
};

// Sends on the shared session and waits, with a deadline, for the completion.
Outcome send(URLRequest request, std::chrono::seconds deadline = 20s) {
    // Shared, because std::function needs a copyable closure and a promise can only be moved. It
    // also lets a completion that comes after the deadline still find its promise.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    URLSession::shared().dataTask(std::move(request), [promise](auto data, auto response, auto error) {
        promise->set_value(Outcome{std::move(data), std::move(response), std::move(error)});
    });
    if (future.wait_for(deadline) != std::future_status::ready) {
        ADD_FAILURE() << "no completion before the deadline";
        // A missed deadline gives an Outcome with all three parts absent, besides the recorded
        // failure.
        return {};
    }
    return future.get();
}

URLRequest requestFor(const std::string& address) {
    auto url = URL::make(address);
    EXPECT_TRUE(url) << address;
    // EXPECT_TRUE does not stop the test, so a bad address falls back to a valid URL instead of
    // dereferencing nothing.
    return URLRequest(url.value_or(*URL::make("http://127.0.0.1:1/")));
}

// Gives 0 when there is no error, so a comparison with an expected code can fail without touching
// an empty optional.
int errorCode(const Outcome& outcome) {
    return outcome.error ? outcome.error->code : 0;
}

TEST(URLSession, RefusesAddressesOtherThanHTTP) {
    test::FakeServer server;
    server.respond("GET", "/to-file", {.status = 302, .headers = {{"Location", "file:///etc/passwd"}}});
    // The first address is refused as given. The second begins as HTTP and turns into a file
    // address only through the Location header, so the rule has to hold for redirects too.
    for (const std::string& address : {std::string("file:///etc/passwd"), server.url("/to-file")}) {
        SCOPED_TRACE(address);
        auto outcome = send(requestFor(address));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kURLErrorDomain);
        EXPECT_EQ(outcome.error->code, static_cast<int>(URLErrorCode::unsupportedURL));
        EXPECT_EQ(outcome.error->message, "unsupported URL");
        EXPECT_FALSE(outcome.data);
    }
}

TEST(URLSession, RedirectToAnotherHostDropsAuthorizationAndCookies) {
    test::FakeServer server;
    // 127.0.0.1 and localhost are one server but two hosts.
    const std::string other = "http://localhost:" + std::to_string(server.port()) + "/landing";
    server.respond("GET", "/start", {.status = 302, .headers = {{"Location", other}}});
    server.respond("GET", "/landing", {.body = "landed"});
    auto request = requestFor(server.url("/start"));
    request.setValue("Bearer secret", "Authorization");
    request.setValue("session=1", "Cookie");
    auto outcome = send(request);
    // The streamed detail is evaluated only when the assertion fails, and then an error is
    // present.
    ASSERT_FALSE(outcome.error) << outcome.error->detail;
    EXPECT_EQ(outcome.data, "landed");
    EXPECT_EQ(outcome.response->url.host(), "localhost");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first hop must carry the header; otherwise its absence from the second would say nothing
    // about the redirect.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret");
    EXPECT_EQ(requests[1].path, "/landing");
    EXPECT_FALSE(requests[1].header("Authorization"));
    EXPECT_FALSE(requests[1].header("Cookie"));
}

TEST(URLSession, KeepsTheFinalHeadOfARedirectChain) {
    test::FakeServer server;
    // The Location is relative, so it must be resolved against the address of /old. X-Old marks
    // this head, to show later that none of its fields end up in the final one.
    server.respond("GET", "/old", {.status = 301, .headers = {{"Location", "/new"}, {"X-Old", "1"}}});
    server.respond("GET", "/new", {.body = "{}", .contentType = "application/json", .headers = {{"etag", "\"v1\""}}});
    auto outcome = send(requestFor(server.url("/old")));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    EXPECT_EQ(outcome.response->url.absoluteString(), server.url("/new"));
    // The server spells the name etag, so this also checks that the lookup ignores case.
    EXPECT_EQ(outcome.response->value("ETag"), "\"v1\"");
    EXPECT_FALSE(outcome.response->value("X-Old"));
}

TEST(URLSession, ARequestThatFollowsNoRedirectGetsTheRedirectAsItsAnswer) {
    test::FakeServer server;
    server.respond("POST", "/subscriptions",
                   {.status = 302, .body = R"({"id":1})", .headers = {{"Location", "/subscriptions/1"}}});
    server.respond("GET", "/subscriptions/1", {.body = "followed"});
    auto request = requestFor(server.url("/subscriptions"));
    request.method = "POST";
    request.body = "{}";
    request.followsRedirects = false;
    auto outcome = send(request);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 302);
    EXPECT_EQ(outcome.data, R"({"id":1})");
    // One request on record shows that the Location was not visited.
    EXPECT_EQ(server.requests().size(), 1u);

    request.followsRedirects = true; // as every request does unless told
    outcome = send(request);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);
    // This body is scripted for GET, so following the 302 means going on from the POST with a GET.
    EXPECT_EQ(outcome.data, "followed");
}

TEST(URLSession, TricklingAnswerEndsAtTheDurationCap) {
    test::FakeServer server;
    // At one chunk every 250 ms, the 1500 ms cap falls after about six of the forty.
    server.respond("GET", "/slow", {.chunks = std::vector<std::string>(40, "x"), .chunkInterval = 250ms});
    auto request = requestFor(server.url("/slow"));
    request.maximumDuration = 1500ms; // the whole answer takes 10 s: only the cap makes it time out
    auto outcome = send(request);
    EXPECT_EQ(errorCode(outcome), static_cast<int>(URLErrorCode::timedOut));
    EXPECT_EQ(outcome.error->message, "The request timed out.");
}

TEST(URLSession, IdleTimeoutEndsASilentServer) {
    test::FakeServer server;
    server.respond("GET", "/silent", {.chunks = {"late"}, .chunkInterval = 2500ms});
    auto request = requestFor(server.url("/silent"));
    // One second without data must end the transfer before the 2.5 s interval is over.
    request.timeoutInterval = 1s;
    auto outcome = send(request);
    EXPECT_EQ(errorCode(outcome), static_cast<int>(URLErrorCode::timedOut));
}

TEST(URLSession, BodyBeyondTheSizeCapFails) {
    test::FakeServer server;
    // Eight chunks make 8000 bytes. The third brings the total to exactly 3000, which the cap
    // still permits, and the fourth takes it to 4000.
    server.respond("GET", "/big", {.chunks = std::vector<std::string>(8, std::string(1000, 'b'))});
    auto request = requestFor(server.url("/big"));
    request.maximumBodySize = 3000;
    auto outcome = send(request);
    EXPECT_EQ(errorCode(outcome), static_cast<int>(URLErrorCode::dataLengthExceedsMaximum));
    // The part that did fit is not handed out with the error.
    EXPECT_FALSE(outcome.data);
}

// Answers one connection on a free port of 127.0.0.1 with these bytes as they are, which no HTTP library would
// write: a head that contradicts itself.
class RawAnswer final {
public:
    explicit RawAnswer(std::string answer) {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks for port 0, which lets the kernel pick a free one; getsockname
        // then reads the choice back into the same structure.
        EXPECT_EQ(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Listening starts before the constructor returns, so a client that connects at once is
        // queued even if the thread has not reached accept yet.
        EXPECT_EQ(::listen(m_socket, 1), 0);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, answer = std::move(answer)] {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[1024];
            // The blank line that ends a request head may be split between two reads, so the
            // search covers everything received so far. A request body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const auto got = ::recv(client, buffer, sizeof buffer, 0);
                // Zero means that the client closed its side, a negative value that the read
                // failed. Either way the loop ends and the answer is still tried.
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(client);
        });
    }
    // On Linux the shutdown wakes a thread still blocked in accept, so the join can finish when no
    // client ever came. The socket is closed only after the join, as the thread uses its
    // descriptor.
    ~RawAnswer() {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

// Two lengths for one body leave its end to a guess: such an answer is refused whole.
TEST(URLSession, AnAnswerWithTwoDifferentLengthsIsRefused) {
    // The lengths are raw header lines, each with its own line ending, pasted into the head as
    // they stand. The read flag tells whether the body must come through.
    struct Case {
        const char* name;
        const char* lengths;
        bool read;
    };
    // Repeating the same number is no contradiction and is accepted. 5 against 3 is refused,
    // whether it comes in two fields or in one.
    const Case cases[] = {
        {"one length", "Content-Length: 5\r\n", true},
        {"the same length twice", "Content-Length: 5\r\nContent-Length: 5\r\n", true},
        {"two fields", "Content-Length: 5\r\nContent-Length: 3\r\n", false},
        {"one field with two values", "Content-Length: 5, 3\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body hello is five bytes, so a length of 5 fits it, while trusting the 3 would cut
        // it to hel.
        RawAnswer server(std::string("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n") + c.lengths +
                         "Connection: close\r\n\r\nhello");
        const auto outcome = send(requestFor(server.url()));
        if (c.read) {
            EXPECT_EQ(outcome.data, "hello");
            EXPECT_FALSE(outcome.error);
        } else {
            EXPECT_FALSE(outcome.data);
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code, static_cast<int>(URLErrorCode::badServerResponse));
            EXPECT_EQ(outcome.error->message, "The server's answer gives two different lengths, so it cannot be read.");
        }
    }
}

TEST(URLSession, ConnectionRefusedIsCannotConnect) {
    // A server that has just gone supplies a port number on which nothing should be listening any
    // more.
    int port = 0;
    {
        test::FakeServer closed;
        port = closed.port();
    }
    auto outcome = send(requestFor("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(errorCode(outcome), static_cast<int>(URLErrorCode::cannotConnectToHost));
}

TEST(URLSession, UnsafeHeaderIsNeverSent) {
    test::FakeServer server;
    auto request = requestFor(server.url("/x"));
    // The line break inside the value would end the X-Note line and make the rest a header field
    // of its own.
    request.setValue("a\r\nX-Injected: 1", "X-Note");
    EXPECT_FALSE(request.isSendable());
    // The refusal arrives through the completion like any other error, and the empty request list
    // below shows that nothing reached the server.
    auto outcome = send(request);
    EXPECT_EQ(errorCode(outcome), static_cast<int>(URLErrorCode::badURL));
    EXPECT_TRUE(server.requests().empty());
}

TEST(URLSession, CancelledTaskCompletesWithCancelled) {
    test::FakeServer server;
    server.respond("GET", "/slow", {.chunks = {"a", "b"}, .chunkInterval = 1500ms});
    // send() would block until the end and keeps the identifier to itself, so this test builds its
    // own promise.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    auto& session = URLSession::shared();
    const auto task =
        session.dataTask(requestFor(server.url("/slow")), [promise](auto data, auto response, auto error) {
            promise->set_value(Outcome{std::move(data), std::move(response), std::move(error)});
        });
    // Once the server has seen the request the task is under way, so what is cancelled is a
    // running transfer.
    ASSERT_TRUE(server.waitForRequests(1));
    session.cancel(task);
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    auto outcome = future.get();
    EXPECT_EQ(errorCode(outcome), static_cast<int>(URLErrorCode::cancelled));
}

TEST(URLSession, CompletionsOfParallelRequestsRunOneAtATime) {
    test::FakeServer server;
    server.respond("GET", "/n", {.body = "n"});
    constexpr int kRequests = 40;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> done{0};
    std::promise<void> all;
    // This is the thread running the test, whatever the name says. The completions compare
    // themselves with it to show that none ran on the caller's thread.
    const auto network = std::this_thread::get_id();
    std::atomic<bool> ranOnCaller{false};
    for (int i = 0; i < kRequests; ++i) {
        URLSession::shared().dataTask(requestFor(server.url("/n")), [&](auto data, auto, auto) {
            // The old value is tested: a completion that enters alone sees 0, and one that enters
            // while another sleeps sees 1 or more and counts as an overlap.
            if (inside++ > 0)
                ++overlaps;
            if (std::this_thread::get_id() == network)
                ranOnCaller = true;
            std::this_thread::sleep_for(2ms); // long enough for a second runner to show up
            EXPECT_EQ(data, "n");
            // The closure holds the test's locals by reference, so inside is released before the
            // count that lets the test go on. Only the completion that brings done to 40 fulfils
            // the promise, which can be set just once.
            --inside;
            if (++done == kRequests)
                all.set_value();
        });
    }
    ASSERT_EQ(all.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(overlaps, 0);
    EXPECT_FALSE(ranOnCaller);
}

// The kernel's word on what the network thread waits in: /proc's "syscall" line of the thread named "network"
// (number, then arguments in hex) once it is blocked in poll, else empty by the deadline.
std::vector<std::string> networkThreadPoll(std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string name;
            // A thread that ends during the scan leaves nothing to read, so its name stays empty
            // and it is skipped.
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name != "network")
                continue;
            std::string line;
            std::getline(std::ifstream(task.path() / "syscall"), line);
            std::istringstream fields(line);
            std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
            // For a thread that is not blocked the kernel writes the word running instead of a
            // number, so it fails this test and the scan goes on.
            if (!words.empty() && words[0] == "7") // poll on x86-64
                return words;
        }
        std::this_thread::yield();
    }
    return {};
}

TEST(URLSession, WithNoTransferLeftTheNetworkThreadSleepsUntilTheNextRequest) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "reads the poll system call's number and arguments of x86-64";
#endif
    test::FakeServer server;
    server.respond("GET", "/n", {.body = "n"});
    // A finished transfer first makes sure that the network thread exists and has nothing left to
    // do.
    ASSERT_EQ(send(requestFor(server.url("/n"))).data, "n");
    const auto poll = networkThreadPoll(10s);
    // Word 0 is the call's number and words 1 to 3 are poll's arguments, so the timeout in word 3
    // needs at least four words.
    ASSERT_GE(poll.size(), 4u) << "the network thread never waited in poll";
    // The timeout is in milliseconds and printed in hex. The bound is 3600000, one hour: 0x3e8,
    // one second, would fail, while a 32-bit -1 shown as 0xffffffff reads as 4294967295 and
    // passes.
    EXPECT_GE(std::stoll(poll[3], nullptr, 16), 60 * 60 * 1000)
        << "the idle thread's wait has a deadline, so it wakes with nothing to do";
    EXPECT_EQ(send(requestFor(server.url("/n")), 5s).data, "n") << "a request still wakes it";
}

} // namespace
} // namespace tarvel::platform
