#include "platform/oauth/OAuthBase.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"

namespace tarvel::platform {

OAuthBase::OAuthBase(OAuthCredential credential) : m_client(OAuthClient::create(std::move(credential))) {
}

// The pending completion is dropped with its owner: whoever held the client has gone and cannot be told.
OAuthBase::~OAuthBase() = default;

std::shared_ptr<OAuthClient> OAuthBase::client() const {
    std::lock_guard guard(m_clientLock);
    return m_client;
}

void OAuthBase::setClient(std::shared_ptr<OAuthClient> client) {
    std::lock_guard guard(m_clientLock);
    if (client)
        m_client = std::move(client);
}

void OAuthBase::setURLHandler(std::shared_ptr<OAuthURLHandler> handler) {
    m_urlHandler = std::move(handler);
}

void OAuthBase::cancel() {
    if (m_flow != 0)
        finishFlow(m_flow, failOAuth(oauthError(OAuthErrorCode::cancelled)));
    client()->cancel();
}

std::uint64_t OAuthBase::beginFlow(AuthorizeCompletion completion) {
    if (m_flow != 0)
        finishFlow(m_flow, failOAuth(oauthError(OAuthErrorCode::cancelled, "a new authorisation replaced this one")));
    m_flow = m_nextFlow++;
    m_completion = std::move(completion);
    return m_flow;
}

void OAuthBase::waitForCallback(std::uint64_t flow, OAuthCallbacks::Offer offer) {
    if (!isCurrentFlow(flow))
        return;
    m_wait = OAuthCallbacks::wait(std::move(offer));
}

bool OAuthBase::isCurrentFlow(std::uint64_t flow) const {
    return flow != 0 && flow == m_flow;
}

void OAuthBase::finishFlow(std::uint64_t flow, OAuthResult<OAuthAuthorization> outcome) {
    if (!isCurrentFlow(flow))
        return;
    m_flow = 0;
    m_wait.reset();
    auto completion = std::exchange(m_completion, nullptr);
    if (completion)
        MainQueue::async([completion = std::move(completion), outcome = std::move(outcome)]() mutable {
            completion(std::move(outcome));
        });
}

void OAuthBase::openAuthorizationPage(const URL& url) {
    if (!m_urlHandler)
        m_urlHandler = std::make_shared<ExternalBrowserURLHandler>();
    m_urlHandler->handle(url);
}

} // namespace tarvel::platform
