#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {

class Service;

// The logic of the Feed Wrangler sign-in form: the e-mail address and password go once to "users/authorize" with
// the application's client key, and the access token of the answer becomes the password of the account's keychain
// item; the password itself is never stored. The base makes the account. The interface layer's form derives from it.
// Thread: main.
class ServiceFeedWranglerAuthController : public ServiceConnectorBaseAuthController {
public:
    // The sign-in answer; other keys are ignored.
    struct LoginData {
        std::optional<std::string> access_token;

        static Result<LoginData> from_json(const services::JSON& value);
    };

    using ServiceConnectorBaseAuthController::ServiceConnectorBaseAuthController;

    // The "FeedWrangler" row of main's connection.
    std::shared_ptr<Service> service() const override;
    // The application's client key (ServiceClientKeys), sent with the sign-in only.
    static std::string clientKey();

    const std::optional<LoginData>& loginData() const { return m_loginData; }

protected:
    // A token signs in. A 200 without one means wrong credentials; any other answer ends with the transport's or
    // the decoding error, or none. The answer has no envelope.
    void login() override;
    // The token as the keychain password.
    void fillAccountData() override;

private:
    std::optional<LoginData> m_loginData;
};

} // namespace tarvel
