#include "web/CoreSchemeTask.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/webkit/WebContext.h"

namespace tarvel::web {

WebKitSchemeTask::WebKitSchemeTask(std::shared_ptr<platform::SchemeRequest> request)
    : m_request(std::move(request)), m_address(m_request->uri()), m_headerFields(m_request->headerFields()) {
}

WebKitSchemeTask::~WebKitSchemeTask() {
    // The request talks to WebKit, also when it fails itself for being dropped unanswered.
    platform::MainQueue::async([request = std::move(m_request)] {});
}

void WebKitSchemeTask::sendResponse(const platform::HTTPURLResponse& response) {
    m_mimeType = response.value("Content-Type").value_or("application/octet-stream");
}

void WebKitSchemeTask::sendData(std::string_view data) {
    m_body.append(data);
}

void WebKitSchemeTask::finish() {
    platform::MainQueue::async([request = m_request, body = std::move(m_body), mimeType = m_mimeType]() mutable {
        // A page that went away meanwhile takes no answer.
        if (request->page() != nullptr)
            request->finish(std::move(body), std::move(mimeType));
    });
}

void WebKitSchemeTask::fail(const Error& error) {
    platform::MainQueue::async([request = m_request, error] {
        if (request->page() != nullptr)
            request->fail(error);
    });
}

} // namespace tarvel::web
