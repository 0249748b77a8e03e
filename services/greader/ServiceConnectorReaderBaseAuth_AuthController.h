#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Result.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel::services::greader {

// The sign-in of every Reader API account: ClientLogin with the user name and password, then "user-info" with the
// token for the account's user id. The keychain keeps the token, never the password. The subclasses give the
// addresses, the extra headers and the Service row.
//
// Thread: main. The answers arrive on the shared session's callback queue and hop to main holding the screen
// weakly; a screen gone meanwhile ends nothing.
class ServiceConnectorReaderBaseAuth::AuthController : public ServiceConnectorBaseAuthController {
public:
    using Headers = platform::HeaderFields;

    // A ClientLogin answer: JSON with these keys, each optional, or "key=value" pieces separated by white space.
    struct LoginData {
        std::optional<std::string> Auth;
        std::optional<std::string> SID;
        std::optional<std::string> LSID;
        std::optional<std::string> userId;
        static Result<LoginData> decode(std::string_view data);
        // The text form; each piece splits at its first "=" only, so a Base64 token ending in "=" stays whole.
        static LoginData fromText(std::string_view text);
    };
    // The user-info answer: a string "userId" is required, other keys are ignored.
    struct UserInfo {
        std::string userId;
        static Result<UserInfo> decode(std::string_view data);
    };

    AuthController(std::optional<std::string> userid, Completion handler);

    // Added to the user-info request only, never to ClientLogin.
    virtual std::optional<Headers> extraHeaders() const { return std::nullopt; }
    virtual std::string loginURL() const { return {}; }
    virtual std::string userInfoURL() const { return {}; }

    const std::optional<LoginData>& loginData() const { return m_loginData; }
    void setLoginData(std::optional<LoginData> data) { m_loginData = std::move(data); }

protected:
    void login() override;
    // The token becomes the keychain secret and the user-info's id the account's extId.
    void fillAccountData() override;

private:
    void loginCompletion(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                         std::optional<Error> error);
    void userInfoCompletion(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                            std::optional<Error> error);
    void requestUserInfo();
    void loginFailed(std::optional<Error> error, std::optional<platform::HTTPURLResponse> response = std::nullopt);

    std::optional<LoginData> m_loginData;
};

} // namespace tarvel::services::greader
