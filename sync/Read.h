#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URL.h"
#include "platform/http/URLRequest.h"
#include "platform/http/URLSession.h"
#include "platform/http/URLSession_Reader.h"

namespace tarvel {

// Every GET of the program: request URLs, the plain, JSON and image forms on the shared session, the waiting form
// for worker threads and the streaming form on the reader session. Judges no status, decodes no service format.
// Thread: any, except where a form says otherwise.
class Read final {
public:
    using Completion = platform::URLSession::Completion;
    using Parameters = std::map<std::string, std::string>;
    using Headers = platform::HeaderFields;
    using JSONCompletion =
        std::function<void(std::optional<nlohmann::json> json, std::optional<std::string> data,
                           std::optional<platform::HTTPURLResponse> response, std::optional<Error> error)>;
    // The image's bytes, given only when they hold a known image format.
    using ImageCompletion =
        std::function<void(std::optional<std::string> image, std::optional<platform::HTTPURLResponse> response,
                           std::optional<Error> error)>;
    using HeadHandler = platform::URLSession::Reader::Handler::HeadHandler;

    struct Outcome {
        std::optional<std::string> data;
        std::optional<platform::HTTPURLResponse> response;
        std::optional<Error> error;
    };

    // A feed fetch waits on a worker thread and holds up its sync run; a server that trickles bytes or sends without
    // end must not hold it for ever.
    static constexpr std::chrono::seconds kWaitDurationCap{120};
    static constexpr std::size_t kWaitBodySizeCap = platform::URLRequest::kDefaultMaximumBodySize;

    // A request that could not be made (none given, an unsafe header) is answered at once, on the calling thread,
    // with an empty outcome. Cookies are neither sent nor stored.
    struct Get final {
        void operator()(std::optional<platform::URLRequest> request, std::optional<Headers> headers,
                        Completion completion) const;
        void json(std::optional<platform::URLRequest> request, std::optional<Headers> headers,
                  JSONCompletion completion) const;
        void image(std::optional<platform::URLRequest> request, std::optional<Headers> headers,
                   ImageCompletion completion) const;
        // Sends the image request only when the "HEAD" check answered 200 or 405.
        void imageAfterCheck(const Outcome& check, std::optional<platform::URLRequest> request,
                             ImageCompletion completion) const;
        // The waiting form's bounds without the wait: at most kWaitDurationCap and kWaitBodySizeCap, the completion
        // on the shared session's callback queue, so a worker can hand the answer on instead of holding a thread.
        void bounded(std::optional<platform::URLRequest> request, Completion completion) const;
        // Blocks until the request has ended, at most kWaitDurationCap. Never on the shared session's callback queue.
        Outcome wait(std::optional<platform::URLRequest> request) const;
        Outcome data(std::optional<platform::URL> url) const;
        // On the reader session: head handler and completion run on the main context; call it there.
        void streaming(std::optional<platform::URLRequest> request, std::optional<Headers> headers,
                       HeadHandler headHandler, Completion completion) const;
    };
    static constexpr Get get{};

    Read() = delete;

    // A non-empty map replaces the address's query; none or an empty one keeps it.
    static std::optional<platform::URL> url(std::string_view address,
                                            const std::optional<Parameters>& parameters = std::nullopt);
};

// The validators of an answer as the headers of the next conditional fetch ("If-None-Match", "If-Modified-Since");
// none when the answer has neither.
std::optional<platform::HeaderFields> conditionalGETHeaders(const std::optional<platform::HTTPURLResponse>& response);

} // namespace tarvel
