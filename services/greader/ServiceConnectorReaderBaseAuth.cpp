#include "services/greader/ServiceConnectorReaderBaseAuth.h"

#include <memory>
#include <utility>
#include <vector>

#include "feeds/StringHelpers.h"
#include "platform/http/URLRequest.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/TransientRetry.h"

namespace tarvel::services::greader {

namespace {

using platform::HTTPURLResponse;

constexpr std::string_view kTokenPath = "token";
constexpr std::string_view kQuickAddPath = "subscription/quickadd";

// The 401 and 403 of every request become the prompt to sign in again; the body and response stay for the caller.
void deliver(const ServiceConnectorReaderBaseAuth::RequestCompletion& completion, std::optional<std::string> data,
             std::optional<HTTPURLResponse> response, std::optional<Error> error) {
    if (!response) {
        completion(std::nullopt, std::nullopt, std::move(error));
        return;
    }
    if (response->statusCode == 401 || response->statusCode == 403)
        error = unableToSignInError();
    completion(std::move(data), std::move(response), std::move(error));
}

// The first of the bad-token fields present decides; only the exact "true" counts.
bool saysBadToken(const HTTPURLResponse& response) {
    auto value = response.value("X-Reader-Google-Bad-Token"); // names match in any letter case
    if (!value)
        value = response.value("Google-Bad-Token");
    return value == "true";
}

// A token answer's text: status 200 and a UTF-8 body, without the line break servers end it with.
std::optional<std::string> tokenOf(const Read::Outcome& answer) {
    if (answer.error || !answer.response || answer.response->statusCode != 200 || !answer.data ||
        !isValidUTF8(*answer.data))
        return std::nullopt;
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto& text = *answer.data;
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

} // namespace

std::string ServiceConnectorReaderBaseAuth::labelId(std::string_view name) const {
    auto account = user();
    return "user/" + (account ? account->extId() : std::string("-")) + "/label/" + std::string(name);
}

ServiceConnectorReaderBaseAuth::Headers
ServiceConnectorReaderBaseAuth::authorizationHeaders(std::optional<Headers> headers) const {
    Headers fields = std::move(headers).value_or(Headers{});
    auto set = [&fields](const std::string& name, std::string value) {
        std::erase_if(fields, [&name](const auto& field) { return platform::headerNameEquals(field.first, name); });
        fields[name] = std::move(value);
    };
    if (const auto& token = keychainData().password)
        set("Authorization", "GoogleLogin auth=" + *token);
    if (auto extra = extraHeaders())
        for (auto& [name, value] : *extra)
            set(name, std::move(value));
    return fields;
}

std::string ServiceConnectorReaderBaseAuth::editToken() const {
    std::lock_guard guard(m_tokenLock);
    return m_editToken;
}

void ServiceConnectorReaderBaseAuth::setEditToken(std::string token) {
    std::lock_guard guard(m_tokenLock);
    m_editToken = std::move(token);
}

void ServiceConnectorReaderBaseAuth::request(std::string path, std::optional<Parameters> parameters,
                                             std::optional<Headers> headers, bool retry, RequestCompletion completion) {
    if (usesWriteToken() && !retry && editToken().empty() && !path.starts_with(kQuickAddPath)) {
        if (!Read::url(apiBaseURL() + std::string(kTokenPath))) {
            request(std::move(path), std::move(parameters), std::move(headers), true, std::move(completion));
            return;
        }
        // A failed fetch still lets the write go out once, with the token it has.
        prefetchToken([weak = weak_from_this(), path = std::move(path), parameters = std::move(parameters),
                       headers = std::move(headers), completion = std::move(completion)](Read::Outcome) mutable {
            if (auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock()))
                self->request(std::move(path), std::move(parameters), std::move(headers), true, std::move(completion));
        });
        return;
    }
    send(std::move(path), std::move(parameters), std::move(headers), retry, std::move(completion));
}

void ServiceConnectorReaderBaseAuth::prefetchToken(std::function<void(Read::Outcome answer)> waiter) {
    {
        std::lock_guard guard(m_tokenLock);
        m_tokenWaiters.push_back(std::move(waiter));
        if (m_tokenWaiters.size() > 1)
            return; // the fetch under way answers this one too
    }
    fetchToken([weak = weak_from_this()](Read::Outcome answer) {
        auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
        if (!self)
            return;
        std::vector<std::function<void(Read::Outcome)>> waiters;
        {
            std::lock_guard guard(self->m_tokenLock);
            if (auto token = tokenOf(answer))
                self->m_editToken = std::move(*token);
            waiters.swap(self->m_tokenWaiters);
        }
        for (auto& waiting : waiters)
            waiting(answer);
    });
}

void ServiceConnectorReaderBaseAuth::send(std::string path, std::optional<Parameters> parameters,
                                          std::optional<Headers> headers, bool retry, RequestCompletion completion) {
    const bool writeToken = usesWriteToken();
    Parameters form = parameters.value_or(Parameters{});
    if (writeToken)
        form.insert_or_assign("T", editToken()); // also empty: a quick-add never waits for one
    if (convertsItemIdParameters()) {
        if (auto ids = form.find("i"); ids != form.end()) {
            std::vector<std::string> converted;
            for (const auto& text : ids->second.texts())
                converted.push_back(hex16FromDecimal(text));
            ids->second = Write::FormValue::list(converted);
        }
    }
    // Made before the answer's closure takes the arguments over.
    const auto address = apiBaseURL() + path;
    auto fields = authorizationHeaders(headers);
    // The resend takes the caller's parameters again, so the ids are converted once and "T" is the new token.
    TransientRetry::send(
        [address, form, fields = std::move(fields)](TransientRetry::Completion answered) {
            Write::send(address, "POST", form, fields, std::move(answered));
        },
        [weak = weak_from_this(), writeToken, retry, path = std::move(path), parameters = std::move(parameters),
         headers,
         completion = std::move(completion)](std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                                             std::optional<Error> error) mutable {
            auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
            if (!self)
                return;
            if (writeToken && !retry && response && saysBadToken(*response)) {
                self->refreshTokenAndResend(std::move(path), std::move(parameters), std::move(headers),
                                            std::move(completion));
                return;
            }
            deliver(completion, std::move(data), std::move(response), std::move(error));
        });
}

void ServiceConnectorReaderBaseAuth::refreshTokenAndResend(std::string path, std::optional<Parameters> parameters,
                                                           std::optional<Headers> headers,
                                                           RequestCompletion completion) {
    if (!Read::url(apiBaseURL() + std::string(kTokenPath))) {
        completion(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    fetchToken([weak = weak_from_this(), path = std::move(path), parameters = std::move(parameters),
                headers = std::move(headers), completion = std::move(completion)](Read::Outcome answer) mutable {
        auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
        if (!self)
            return;
        auto token = tokenOf(answer);
        if (!token) {
            // The write is not sent again; its caller learns why from the token answer.
            deliver(completion, std::move(answer.data), std::move(answer.response), std::move(answer.error));
            return;
        }
        self->setEditToken(std::move(*token));
        self->send(std::move(path), std::move(parameters), std::move(headers), true, std::move(completion));
    });
}

void ServiceConnectorReaderBaseAuth::fetchToken(std::function<void(Read::Outcome answer)> completion) {
    auto url = Read::url(apiBaseURL() + std::string(kTokenPath));
    std::optional<platform::URLRequest> request;
    if (url)
        request.emplace(std::move(*url));
    Read::get(std::move(request), authorizationHeaders(),
              [completion = std::move(completion)](std::optional<std::string> data,
                                                   std::optional<HTTPURLResponse> response,
                                                   std::optional<Error> error) {
                  completion(Read::Outcome{std::move(data), std::move(response), std::move(error)});
              });
}

void ServiceConnectorReaderBaseAuth::get(std::string_view path, std::optional<Read::Parameters> query,
                                         RequestCompletion completion) {
    auto url = Read::url(apiBaseURL() + std::string(path), query);
    std::optional<platform::URLRequest> request;
    if (url)
        request.emplace(std::move(*url));
    TransientRetry::send(
        [request = std::move(request), headers = authorizationHeaders()](TransientRetry::Completion answered) {
            Read::get(request, headers, std::move(answered));
        },
        [weak = weak_from_this(), completion = std::move(completion)](
            std::optional<std::string> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
            if (!weak.lock())
                return;
            deliver(completion, std::move(data), std::move(response), std::move(error));
        });
}

Result<std::string> ServiceConnectorReaderBaseAuth::successfulBody(const std::optional<std::string>& data,
                                                                   const std::optional<HTTPURLResponse>& response,
                                                                   const std::optional<Error>& error) {
    if (response && response->statusCode == 200 && data)
        return *data;
    if (error)
        return fail(*error);
    if (response)
        return fail(httpStatusError(response->statusCode, response->url.absoluteString()));
    return fail(silentFailure());
}

} // namespace tarvel::services::greader
