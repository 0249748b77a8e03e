#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/URLSession.h"

namespace tarvel::platform {

// The streaming GETs: the caller sees the response head first and may stop the download there.
struct URLSession::Reader {
    class Handler;
    class Delegate;
};

// The state of one streaming request. A task stopped by its head handler never calls its completion.
// Thread: main (the reader session's callbacks).
class URLSession::Reader::Handler final : public URLSession::Delegate {
public:
    using HeadHandler = std::function<bool(const HTTPURLResponse&)>; // false: stop, nothing more arrives

    Handler(HeadHandler headHandler, Completion handler);

    ResponseDisposition didReceiveResponse(URLSession& session, TaskIdentifier task,
                                           const HTTPURLResponse& response) override;
    void didReceiveData(URLSession& session, TaskIdentifier task, std::string_view chunk) override;
    void didComplete(URLSession& session, TaskIdentifier task, std::optional<Error> error) override;

    HeadHandler headHandler;
    Completion handler;
    std::optional<std::string> data; // absent until the first chunk
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    bool cancelled = false;
};

// The reader session's delegate: finds each task's Handler by identifier and forgets it when the task ends.
// Thread: main.
class URLSession::Reader::Delegate final : public URLSession::Delegate {
public:
    static std::shared_ptr<Delegate> shared();

    ResponseDisposition didReceiveResponse(URLSession& session, TaskIdentifier task,
                                           const HTTPURLResponse& response) override;
    void didReceiveData(URLSession& session, TaskIdentifier task, std::string_view chunk) override;
    void didComplete(URLSession& session, TaskIdentifier task, std::optional<Error> error) override;

    std::map<TaskIdentifier, std::shared_ptr<Handler>> handlers;
};

} // namespace tarvel::platform
