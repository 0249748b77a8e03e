#pragma once

#include <atomic>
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

// An ephemeral session: no disk cache, no persistent cookies, an in-memory cookie jar for the requests that handle
// cookies. Its transfers run on the one network thread; completions and delegate calls run one at a time on the
// session's callback executor. Thread: any; tasks may be started and cancelled from any thread.
class URLSession final : public std::enable_shared_from_this<URLSession> {
public:
    using TaskIdentifier = std::uint64_t;
    // The outcome exactly as the transfer ended: a transport error, or a response with its body (an HTTP error
    // status is no error). Called exactly once per data task.
    using Completion = std::function<void(std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                                          std::optional<Error> error)>;
    using Executor = std::function<void(std::function<void()>)>;
    enum class ResponseDisposition { allow, cancel };

    // Sees a delegate task's head, chunks and end, on the callback executor.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual ResponseDisposition didReceiveResponse(URLSession& session, TaskIdentifier task,
                                                       const HTTPURLResponse& response) = 0;
        virtual void didReceiveData(URLSession& session, TaskIdentifier task, std::string_view data) = 0;
        virtual void didComplete(URLSession& session, TaskIdentifier task, std::optional<Error> error) = 0;
    };

    struct Configuration {
        Executor callbackExecutor; // none: a run-loop thread of the session's own, "http-callbacks"
        std::shared_ptr<Delegate> delegate;
        bool handlesCookies = true; // false: no cookie jar at all, whatever a request says
    };

    struct Reader; // the streaming GETs' delegate, URLSession_Reader.h

    static std::shared_ptr<URLSession> create(Configuration configuration);
    // Made on first use, kept until the program ends. shared(): completions on its own serial queue. reader(): the
    // Reader delegate, callbacks on the main queue.
    static URLSession& shared();
    static URLSession& reader();

    // Starts at once; the body is collected and handed to the completion.
    TaskIdentifier dataTask(URLRequest request, Completion completion);
    // A task for the delegate, started by resume(), so that the caller can register the identifier first.
    TaskIdentifier delegateTask(URLRequest request);
    void resume(TaskIdentifier task);
    // Ends a running task with the "cancelled" error; a task that has ended already is left alone.
    void cancel(TaskIdentifier task);

    ~URLSession();

private:
    struct State;
    explicit URLSession(Configuration configuration);
    std::shared_ptr<State> m_state;
};

} // namespace tarvel::platform
