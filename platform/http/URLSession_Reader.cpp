/*
 * Routes the reader session's callbacks to the Handler stored under each task's identifier, which
 * gathers the body and passes it on at the end. A handler must be in the map before its task's
 * response arrives, or the task is cancelled. The map has no lock and relies on being used from
 * one thread.
 */
#include "platform/http/URLSession_Reader.h"

#include <utility>

namespace tarvel::platform {

URLSession::Reader::Handler::Handler(HeadHandler head, Completion completion)
    : headHandler(std::move(head)), handler(std::move(completion)) {
}

URLSession::ResponseDisposition URLSession::Reader::Handler::didReceiveResponse(URLSession&, TaskIdentifier,
                                                                                const HTTPURLResponse& head) {
    response = head;
    // Without a head handler every response is accepted.
    if (headHandler && !headHandler(head)) {
        // The flag silences whatever still arrives for this task: chunks are dropped and the
        // completion is not called.
        cancelled = true;
        return ResponseDisposition::cancel;
    }
    return ResponseDisposition::allow;
}

void URLSession::Reader::Handler::didReceiveData(URLSession&, TaskIdentifier, std::string_view chunk) {
    if (cancelled)
        return;
    if (data)
        data->append(chunk);
    else
        data = std::string(chunk);
}

void URLSession::Reader::Handler::didComplete(URLSession&, TaskIdentifier, std::optional<Error> failure) {
    if (cancelled || !handler)
        return;
    auto completion = std::move(handler);
    // After a failure part-way, the completion gets the bytes gathered so far along with the
    // error.
    completion(std::move(data), std::move(response), std::move(failure));
}

std::shared_ptr<URLSession::Reader::Delegate> URLSession::Reader::Delegate::shared() {
    static auto* delegate = new std::shared_ptr<Delegate>(std::make_shared<Delegate>());
    return *delegate;
}

URLSession::ResponseDisposition URLSession::Reader::Delegate::didReceiveResponse(URLSession& session,
                                                                                 TaskIdentifier task,
                                                                                 const HTTPURLResponse& response) {
    auto found = handlers.find(task);
    if (found == handlers.end())
        return ResponseDisposition::cancel; // nobody would read the answer
    return found->second->didReceiveResponse(session, task, response);
}

void URLSession::Reader::Delegate::didReceiveData(URLSession& session, TaskIdentifier task, std::string_view chunk) {
    if (auto found = handlers.find(task); found != handlers.end())
        found->second->didReceiveData(session, task, chunk);
}

void URLSession::Reader::Delegate::didComplete(URLSession& session, TaskIdentifier task, std::optional<Error> error) {
    auto found = handlers.find(task);
    if (found == handlers.end())
        return;
    // The entry goes before the call, so a completion may change the map; the local pointer keeps
    // the handler alive meanwhile.
    auto handler = std::move(found->second);
    handlers.erase(found);
    handler->didComplete(session, task, std::move(error));
}

} // namespace tarvel::platform
