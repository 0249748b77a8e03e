#pragma once

#include <memory>

#include "sync/ServiceConnectorOAuth.h"

namespace tarvel {

class Service;

// The logic of the Feedly sign-in screen: the authorisation-code flow on the service's own page, which it opens
// through its URLHandler, with a fresh `state` the client checks on the answer. The account's identity comes from
// the token answer's "id", so the sign-in sends no profile request. The interface layer's screen derives from it
// and shows the page. Thread: main.
class ServiceFeedlyAuthController : public ServiceConnectorOAuthController {
public:
    using ServiceConnectorOAuthController::ServiceConnectorOAuthController;

    // The "Feedly" row of main's connection.
    std::shared_ptr<Service> service() const override;

protected:
    void authorize() override;
    // "id" of the token answer, when it is text, as the external id, the user name and the keychain account.
    void fillAccountData() override;
};

} // namespace tarvel
