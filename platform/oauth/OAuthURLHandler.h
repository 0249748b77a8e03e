#pragma once

#include "platform/http/URL.h"

namespace tarvel::platform {

// Shows an authorisation page: the sign-in screen's own browser, or the desktop's. The answer arrives later as a
// callback URL through OAuthCallbacks::handle. Thread: main.
class OAuthURLHandler {
public:
    virtual ~OAuthURLHandler() = default;
    virtual void handle(const URL& url) = 0;
};

// What a flow uses when nobody installed a handler: the desktop's web browser.
class ExternalBrowserURLHandler final : public OAuthURLHandler {
public:
    void handle(const URL& url) override;
};

} // namespace tarvel::platform
