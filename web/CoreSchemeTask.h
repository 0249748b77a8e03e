#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Error.h"

namespace tarvel::platform {
class SchemeRequest;
}

namespace tarvel::web {

// One load request the image loader serves: its address and header fields, and the answers it takes in this order:
// one response, data any number of times, then one finish or one fail. The loader sends nothing to a task it no
// longer holds active, and never while its own lock is held. Thread: answers come from the loader's threads.
class CoreSchemeTask {
public:
    // A web view's request is given up when the page's content changes; a thumbnail's is not.
    enum class Kind { webView, thumbnail };
    using HeaderFields = std::vector<std::pair<std::string, std::string>>;

    virtual ~CoreSchemeTask() = default;
    virtual Kind kind() const = 0;
    virtual const std::string& address() const = 0; // empty: the request has none
    virtual const HeaderFields& headerFields() const = 0;

    virtual void sendResponse(const platform::HTTPURLResponse& response) = 0;
    virtual void sendData(std::string_view data) = 0;
    virtual void finish() = 0;
    virtual void fail(const Error& error) = 0;
};

// A web view's request to the "tarvel-http(s)" schemes. WebKit takes one whole answer and reports no stop, so the
// body is gathered and handed over on the main thread at the end; a request whose page has gone is dropped there
// (the scheme request fails itself when released unanswered).
class WebKitSchemeTask final : public CoreSchemeTask {
public:
    explicit WebKitSchemeTask(std::shared_ptr<platform::SchemeRequest> request);
    ~WebKitSchemeTask() override;

    Kind kind() const override { return Kind::webView; }
    const std::string& address() const override { return m_address; }
    const HeaderFields& headerFields() const override { return m_headerFields; }
    void sendResponse(const platform::HTTPURLResponse& response) override;
    void sendData(std::string_view data) override;
    void finish() override;
    void fail(const Error& error) override;

private:
    std::shared_ptr<platform::SchemeRequest> m_request;
    std::string m_address;
    HeaderFields m_headerFields;
    std::string m_mimeType;
    std::string m_body;
};

} // namespace tarvel::web
