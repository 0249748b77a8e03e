#pragma once

#include <memory>

#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {

class Service;

// The logic of the Feedbin sign-in form: the user name and password are checked with "authentication.json" before
// the account is created; the base stores them and makes the account. The interface layer's form derives from it.
// Thread: main.
class ServiceFeedbinAuthController : public ServiceConnectorBaseAuthController {
public:
    using ServiceConnectorBaseAuthController::ServiceConnectorBaseAuthController;

    // The "Feedbin" row of main's connection.
    std::shared_ptr<Service> service() const override;

protected:
    // 200 signs in and 401 means wrong credentials. Any other status, or no request at all, ends without an error
    // of its own, so the user reads "An error occurred while trying to log in." rather than see the form step back
    // as after a cancel; a transport error is handed on for its own text.
    void login() override;
};

} // namespace tarvel
