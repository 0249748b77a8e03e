#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URLRequest.h"
#include "platform/support/Error.h"

namespace tarvel::platform {

// The "network" thread: one libcurl multi handle that runs every transfer of every URLSession. Only URLSession
// talks to it. Thread: post from any thread; the events run on the network thread and must return quickly.
class TransferThread final {
public:
    using TaskIdentifier = std::uint64_t;
    struct CookieJar; // in memory only, for the life of its session
    struct Events {
        std::function<void(const HTTPURLResponse&)> response; // the head of the final answer
        std::function<void(std::string_view)> data;           // chunks, only for a transfer that streams
        std::function<void(std::optional<std::string>, std::optional<HTTPURLResponse>, std::optional<Error>)> complete;
    };
    struct Options {
        bool streams = false;                 // chunks go to `data`; otherwise the body is collected for `complete`
        bool waitsAfterResponse = false;      // the body waits for resume() or cancel() once the head is in
        std::shared_ptr<CookieJar> cookieJar; // none: no cookie is sent or stored
    };

    static TransferThread& shared(); // started on first use, runs until the program ends
    static std::shared_ptr<CookieJar> makeCookieJar();

    void start(TaskIdentifier task, URLRequest request, Options options, Events events);
    void resume(TaskIdentifier task);
    void cancel(TaskIdentifier task); // completes with "cancelled" unless the transfer has already ended

    struct Loop; // the curl details stay in TransferThread.cpp

private:
    TransferThread();
    Loop* m_loop; // lives as long as the program
};

} // namespace tarvel::platform
