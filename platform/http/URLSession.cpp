/*
 * Turns requests into transfers on the shared TransferThread and brings their events back to the
 * session's callback executor. A data task starts at once, while a delegate task waits in the
 * unstarted map until resume() takes it out and wires its events to the delegate. The closures
 * given to a transfer hold a shared_ptr to the session, so it lives on while they exist.
 * Identifiers come from one counter for all sessions, because the transfers they name share one
 * thread object.
 */
#include "platform/http/URLSession.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunLoopThread.h"
#include "platform/http/TransferThread.h"
#include "platform/http/URLError.h"
#include "platform/http/URLSession_Reader.h"

namespace tarvel::platform {

namespace {

std::atomic<URLSession::TaskIdentifier> s_nextTask{1};

} // namespace

struct URLSession::State {
    // Empty when the configuration brings its own executor. Declared before executor, so it is
    // destroyed after the closure that points to it.
    std::unique_ptr<RunLoopThread> ownQueue;
    Executor executor;
    std::shared_ptr<Delegate> delegate;
    std::shared_ptr<TransferThread::CookieJar> cookieJar = TransferThread::makeCookieJar();
    std::mutex lock;
    std::map<TaskIdentifier, URLRequest> unstarted; // lock
};

URLSession::URLSession(Configuration configuration) : m_state(std::make_shared<State>()) {
    if (configuration.callbackExecutor) {
        m_state->executor = std::move(configuration.callbackExecutor);
    } else {
        m_state->ownQueue = std::make_unique<RunLoopThread>("http-callbacks");
        m_state->executor = [queue = m_state->ownQueue.get()](std::function<void()> block) {
            queue->post(std::move(block));
        };
    }
    m_state->delegate = std::move(configuration.delegate);
    if (!configuration.handlesCookies)
        m_state->cookieJar = nullptr;
}

URLSession::~URLSession() = default;

std::shared_ptr<URLSession> URLSession::create(Configuration configuration) {
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration)));
}

URLSession& URLSession::shared() {
    static auto* session = new std::shared_ptr<URLSession>(create({})); // outlives every request
    return **session;
}

URLSession& URLSession::reader() {
    static auto* session = new std::shared_ptr<URLSession>(
        create({.callbackExecutor = [](std::function<void()> block) { MainQueue::async(std::move(block)); },
                .delegate = URLSession::Reader::Delegate::shared()}));
    return **session;
}

URLSession::TaskIdentifier URLSession::dataTask(URLRequest request, Completion completion) {
    // The atomic increment gives concurrent callers different identifiers; the first one is 1.
    const TaskIdentifier task = s_nextTask++;
    TransferThread::Events events;
    // The session stays alive while a task of its own runs, as the completion needs its executor.
    events.complete = [self = shared_from_this(), completion = std::move(completion)](
                          std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                          std::optional<Error> error) mutable {
        // The reference is taken before the block moves self out of this closure. Moving the
        // captures on avoids copying the body, and leaves the closure good for one call.
        auto& executor = self->m_state->executor;
        executor([self = std::move(self), completion = std::move(completion), data = std::move(data),
                  response = std::move(response), error = std::move(error)]() mutable {
            completion(std::move(data), std::move(response), std::move(error));
        });
    };
    TransferThread::shared().start(task, std::move(request), {.cookieJar = m_state->cookieJar}, std::move(events));
    return task;
}

URLSession::TaskIdentifier URLSession::delegateTask(URLRequest request) {
    const TaskIdentifier task = s_nextTask++;
    std::lock_guard guard(m_state->lock);
    m_state->unstarted.emplace(task, std::move(request));
    return task;
}

void URLSession::resume(TaskIdentifier task) {
    std::optional<URLRequest> request;
    {
        std::lock_guard guard(m_state->lock);
        auto found = m_state->unstarted.find(task);
        // An identifier that is unknown, already resumed or cancelled before its start ends here,
        // so a second resume() cannot start the transfer twice.
        if (found == m_state->unstarted.end())
            return;
        request = std::move(found->second);
        m_state->unstarted.erase(found);
    }
    auto self = shared_from_this();
    // Wraps each delegate call in a block for the executor. Without a delegate the block does
    // nothing.
    auto post = [self](std::function<void(Delegate&)> call) {
        self->m_state->executor([self, call = std::move(call)] {
            if (self->m_state->delegate)
                call(*self->m_state->delegate);
        });
    };
    TransferThread::Events events;
    // The transfer waits after the head until the delegate's verdict, given later on the executor,
    // resumes or cancels it.
    events.response = [self, post, task](const HTTPURLResponse& response) {
        post([self, task, response](Delegate& delegate) {
            if (delegate.didReceiveResponse(*self, task, response) == ResponseDisposition::allow)
                TransferThread::shared().resume(task);
            else
                TransferThread::shared().cancel(task);
        });
    };
    events.data = [self, post, task](std::string_view chunk) {
        // The chunk is only a view, and the block may run after the event has returned, so the
        // bytes are copied.
        post([self, task, chunk = std::string(chunk)](Delegate& delegate) {
            delegate.didReceiveData(*self, task, chunk);
        });
    };
    events.complete = [self, post, task](std::optional<std::string>, std::optional<HTTPURLResponse>,
                                         std::optional<Error> error) {
        post([self, task, error = std::move(error)](Delegate& delegate) { delegate.didComplete(*self, task, error); });
    };
    // The lock is already released here. Waiting after the response is asked for only with a
    // delegate, since without one nothing would call TransferThread's resume().
    TransferThread::shared().start(
        task, std::move(*request),
        {.streams = true, .waitsAfterResponse = m_state->delegate != nullptr, .cookieJar = m_state->cookieJar},
        std::move(events));
}

void URLSession::cancel(TaskIdentifier task) {
    bool wasUnstarted = false;
    {
        std::lock_guard guard(m_state->lock);
        // Erasing under the lock decides between cancel() and resume(): only one of them gets the
        // request.
        wasUnstarted = m_state->unstarted.erase(task) > 0;
    }
    if (!wasUnstarted) {
        TransferThread::shared().cancel(task);
        return;
    }
    // This task never reached the transfer thread, so no event will come from there and its end is
    // reported to the delegate from here.
    m_state->executor([self = shared_from_this(), task] {
        if (self->m_state->delegate)
            self->m_state->delegate->didComplete(*self, task, urlError(URLErrorCode::cancelled));
    });
}

} // namespace tarvel::platform
