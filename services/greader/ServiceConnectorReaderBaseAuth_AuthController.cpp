/*
 * Signs a Reader account in with two requests in a row: the user name and password give a token,
 * and the token gives the account's user id. login() sends the first, loginCompletion() takes the
 * token from JSON or plain text, requestUserInfo() sends the second and userInfoCompletion() ends
 * the login. m_loginData carries the token and then the id between these steps, and
 * fillAccountData() reads both from it. Answers come back through onMain(), which drops one whose
 * controller is gone or whose attempt is no longer current. Failures pass through loginFailed().
 */
#include "services/greader/ServiceConnectorReaderBaseAuth_AuthController.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "feeds/StringHelpers.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/http/URLRequest.h"
#include "services/greader/JSONMembers.h"
#include "sync/Read.h"
#include "sync/ServiceError.h"
#include "sync/Write.h"

namespace tarvel::services::greader {

namespace {

using platform::HTTPURLResponse;
using Self = ServiceConnectorReaderBaseAuth::AuthController;

// A completion of the shared session that carries its arguments to main, where the screen's fields live; the answer
// of a login cancelled meanwhile ends nothing.
template <typename Member>
platform::URLSession::Completion onMain(std::weak_ptr<ServiceConnectorAuthenticating> weak, std::uint64_t attempt,
                                        Member member) {
    return [weak = std::move(weak), attempt, member](std::optional<std::string> data,
                                                     std::optional<HTTPURLResponse> response,
                                                     std::optional<Error> error) mutable {
        platform::MainQueue::async([weak, attempt, member, data = std::move(data), response = std::move(response),
                                    error = std::move(error)]() mutable {
            // The weak pointer is of the base type; the cast holds because the callers in this
            // file pass their own weak_from_this().
            auto self = std::static_pointer_cast<Self>(weak.lock());
            // Asked on main and not in the session's callback, since the login can be cancelled
            // while this block still waits in the queue.
            if (!self || !self->isCurrentLogin(attempt))
                return;
            ((*self).*member)(std::move(data), std::move(response), std::move(error));
        });
    };
}

} // namespace

Result<Self::LoginData> Self::LoginData::decode(std::string_view data) {
    auto document = parseAnswer(data);
    if (!document)
        return tarvel::fail(document.error());
    if (auto object = JSONMembers::requireObject(*document, ""); !object)
        return tarvel::fail(object.error());
    JSONMembers members(*document, "");
    LoginData login{.Auth = members.optionalString("Auth"),
                    .SID = members.optionalString("SID"),
                    .LSID = members.optionalString("LSID"),
                    .userId = members.optionalString("userId")};
    // The reads above do not stop at a bad member; a fault is noted in members and has to be asked
    // for before login is used.
    if (members.fault())
        return tarvel::fail(*members.fault());
    return login;
}

// Cuts the text at white space and keeps the pieces that have both a key and a value.
// "SID=a\nLSID=\nAuth=b==" gives SID "a", no LSID, and Auth "b==".
Self::LoginData Self::LoginData::fromText(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    std::map<std::string, std::string, std::less<>> values;
    std::size_t position = 0;
    while ((position = text.find_first_not_of(kSpace, position)) != std::string_view::npos) {
        // The last piece may have no white space after it: find_first_of then gives npos, and the
        // minimum turns that into the end of the text.
        const auto end = std::min(text.find_first_of(kSpace, position), text.size());
        const auto piece = text.substr(position, end - position);
        position = end;
        const auto equals = piece.find('=');
        // A piece without a key or a value tells nothing.
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size())
            continue;
        // A key that comes twice keeps its last value.
        values.insert_or_assign(std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)));
    }
    auto value = [&values](std::string_view key) -> std::optional<std::string> {
        auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
    return {.Auth = value("Auth"), .SID = value("SID"), .LSID = value("LSID"), .userId = std::nullopt};
}

Result<Self::UserInfo> Self::UserInfo::decode(std::string_view data) {
    auto document = parseAnswer(data);
    if (!document)
        return tarvel::fail(document.error());
    if (auto object = JSONMembers::requireObject(*document, ""); !object)
        return tarvel::fail(object.error());
    JSONMembers members(*document, "");
    // Unlike the optional keys of the login answer, a missing userId is a fault here, so info
    // counts only after the check below.
    UserInfo info{.userId = members.string("userId")};
    if (members.fault())
        return tarvel::fail(*members.fault());
    return info;
}

Self::AuthController(std::optional<std::string> userid, Completion handler)
    : ServiceConnectorBaseAuthController(std::move(userid), std::move(handler)) {
}

void Self::login() {
    auto username = formValue(kUsernameKey);
    auto password = formValue(kPasswordKey);
    if (!username || !password) {
        loginFailed(std::nullopt);
        return;
    }
    // A token of an earlier attempt must not sign this one in.
    m_loginData.reset();
    const Write::Parameters parameters{{"client", "Tarvel"},  {"accountType", "HOSTED_OR_GOOGLE"},
                                       {"service", "reader"}, {"output", "json"},
                                       {"Email", *username},  {"Passwd", *password}};
    // The attempt number is taken as the request goes out; onMain() compares it when the answer
    // arrives.
    keepLoginRequest(Write::send(loginURL(), "POST", parameters, std::nullopt,
                                 onMain(weak_from_this(), loginAttempt(), &Self::loginCompletion)));
}

void Self::loginCompletion(std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                           std::optional<Error> error) {
    // Without a response there is no status to judge, so only the transport's error can be
    // reported.
    if (!response) {
        loginFailed(std::move(error));
        return;
    }
    if (response->statusCode != 200 || !data) {
        // Only these two statuses blame the user name or password. Any other one, and a 200
        // without a body, fails without an error of its own and leaves the status to speak.
        if (response->statusCode == 401 || response->statusCode == 403)
            loginFailed(wrongCredentialsError(), std::move(response));
        else
            loginFailed(std::nullopt, std::move(response));
        return;
    }
    // Kept aside and not reported yet: a body that is no JSON may still be the text form. It is
    // reported only if that gives no token either.
    std::optional<Error> decodingFault;
    if (auto decoded = LoginData::decode(*data))
        m_loginData = std::move(*decoded);
    else
        decodingFault = decoded.error();
    // JSON that decodes but has no Auth does not end the login here; it goes on to the text form
    // like a body that failed to decode.
    if (m_loginData && m_loginData->Auth) {
        requestUserInfo();
        return;
    }
    // The text form has no decoder that would refuse broken bytes, so they are refused here,
    // before one becomes part of a token or a header.
    if (!isValidUTF8(*data)) {
        loginFailed(std::move(decodingFault));
        return;
    }
    // Replaces whatever the JSON attempt left, so the fields of the two forms do not mix.
    m_loginData = LoginData::fromText(*data);
    if (!m_loginData->Auth) {
        loginFailed(std::move(decodingFault));
        return;
    }
    requestUserInfo();
}

void Self::requestUserInfo() {
    const auto& token = m_loginData ? m_loginData->Auth : std::nullopt;
    if (!token) {
        loginFailed(std::nullopt);
        return;
    }
    Headers headers{{"Authorization", "GoogleLogin auth=" + *token}};
    if (auto extra = extraHeaders()) {
        for (auto& [name, value] : *extra) {
            // Header names match whatever their case, but the map's keys may not: a subclass's
            // "authorization" has to remove "Authorization" first, or both would be sent. The
            // subclass's value wins.
            std::erase_if(headers,
                          [&name](const auto& field) { return platform::headerNameEquals(field.first, name); });
            headers[name] = std::move(value);
        }
    }
    std::optional<platform::URLRequest> request;
    if (auto url = Read::url(userInfoURL(), Read::Parameters{{"output", "json"}})) {
        request.emplace(std::move(*url));
        request->timeoutInterval = std::chrono::seconds(60);
        request->handlesCookies = false;
    }
    Read::get(std::move(request), std::move(headers),
              onMain(weak_from_this(), loginAttempt(), &Self::userInfoCompletion));
}

void Self::userInfoCompletion(std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                              std::optional<Error> error) {
    // Read whatever the status: some servers send the id with an error status, and an error page fails decoding.
    if (!data) {
        loginFailed(std::move(error), std::move(response));
        return;
    }
    // The id is copied out of the body by decoding, so the body itself can be moved on to
    // loginDidFinish() below.
    auto info = UserInfo::decode(*data);
    if (!info) {
        loginFailed(info.error(), std::move(response));
        return;
    }
    m_loginData->userId = std::move(info->userId);
    loginDidFinish(true, std::nullopt, std::move(data), std::move(response));
}

void Self::fillAccountData() {
    // Without login data both fields are emptied, so a secret or an id from before does not stay
    // behind.
    keychainData().password = m_loginData ? m_loginData->Auth : std::nullopt;
    userData().extId = m_loginData ? m_loginData->userId : std::nullopt;
}

void Self::loginFailed(std::optional<Error> error, std::optional<HTTPURLResponse> response) {
    // No body goes along: the alert shows only our texts and the status, never what a server wrote.
    loginDidFinish(false, std::move(error), std::nullopt, std::move(response));
}

} // namespace tarvel::services::greader
