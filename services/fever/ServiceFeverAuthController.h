#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/fever/ServiceFever.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel::services::fever {

// The logic of the Fever sign-in form: the server's address, the user name or e-mail address and the password are
// checked with one "?api" call carrying the API key before the base creates the account, whose extId is the normalised
// address. The keychain item of that address keeps the password, never the key. The "server" row starts with the
// account's address when it signs in again, and is then read-only, so the account is found again by its extId. The
// interface layer's form hosts it. Thread: main.
class ServiceFeverAuthController : public ServiceConnectorBaseAuthController {
public:
    ServiceFeverAuthController(std::optional<std::string> userid, Completion handler);

    // Where a server keeps its Fever API when the address typed is the server's own.
    static constexpr std::string_view kAPIPath = "api/fever.php";
    // The normalised address with the API path behind; none when it already names a script or the path.
    static std::optional<std::string> fallbackAddress(std::string_view address);

    // The "Fever" row of main's connection.
    std::shared_ptr<Service> service() const override;

    // The API address as typed: a scheme as every server row gets one, and "/" behind unless it ends in "/" or
    // ".php".
    std::string normalizedServer(std::string_view server) const override;

    bool hasServerRow() const override { return true; }

    // The password in the item of the server; false, writing nothing, without the Service row, the server or either
    // part of the credentials.
    bool saveCredentials() override;

protected:
    // "auth" not 0 signs in, 0 means wrong credentials. An answer that is no Fever JSON, or a 404, has the API
    // path tried once behind the address; when that fails too the first answer is the one told: no Fever JSON
    // ends without an error of its own ("An error occurred while trying to log in."), a transport error is handed
    // on.
    void login() override;
    void fillAccountData() override;

private:
    struct Answer {
        std::optional<std::string> data;
        std::optional<platform::HTTPURLResponse> response;
        std::optional<Error> error;
    };
    static std::optional<ServiceFever::Auth> decodeAuth(const std::optional<std::string>& data,
                                                        const std::optional<Error>& error);
    // With the answer of the address typed when this is the fallback's call.
    void ask(const std::string& address, const std::string& key, std::shared_ptr<Answer> first);
    void answered(const std::string& address, const std::string& key, std::shared_ptr<Answer> first, Answer answer);
    void finishWith(std::optional<ServiceFever::Auth> auth, Answer answer);
};

} // namespace tarvel::services::fever
