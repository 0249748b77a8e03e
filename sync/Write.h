#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/URLRequest.h"
#include "platform/http/URLSession.h"

namespace tarvel {

// The requests that carry a body (form, JSON or ready bytes), sent on the shared session. Stateless; any thread.
class Write final {
public:
    // One form value: a single text or a list, each element of which becomes its own pair under the key.
    class FormValue final {
    public:
        FormValue(const char* text) : m_texts{text} {}
        FormValue(std::string text) : m_texts{std::move(text)} {}
        FormValue(std::string_view text) : m_texts{std::string(text)} {}
        FormValue(bool value) : m_texts{value ? "true" : "false"} {}
        template <std::integral T>
        requires(!std::same_as<T, bool>) FormValue(T value) : m_texts{std::to_string(value)} {}
        FormValue(double value);
        // A list; nested lists are flattened into it.
        static FormValue list(std::initializer_list<FormValue> elements);
        static FormValue list(const std::vector<std::string>& elements);

        const std::vector<std::string>& texts() const { return m_texts; }

    private:
        FormValue() = default;
        std::vector<std::string> m_texts;
    };
    using Parameters = std::map<std::string, FormValue>;
    // Whether a redirect status is followed, or handed to the caller as the answer.
    enum class Redirects { follow, answer };
    using Headers = platform::HeaderFields;
    // Called exactly once: on the shared session's callback queue, or at once on the calling thread with three empty
    // values when no request can be made (no URL, an unwritable JSON value, an unsafe header).
    using Completion = platform::URLSession::Completion;
    // The shared session's task of a request that was made, for a caller that may cancel it; none when none was.
    using Task = std::optional<platform::URLSession::TaskIdentifier>;

    Write() = delete;

    // The form body, with "Content-Type" "application/x-www-form-urlencoded".
    static Task send(std::string_view address, std::string_view method, const Parameters& parameters,
                     std::optional<Headers> headers, Completion completion);
    // The compact JSON text, with "Content-Type" "application/json; charset=utf-8".
    template <std::same_as<nlohmann::json> JSON>
    static void send(std::string_view address, std::string_view method, const JSON& json,
                     std::optional<Headers> headers, Completion completion) {
        sendJSON(address, method, json, std::move(headers), std::move(completion));
    }
    // Ready bytes or none; "Content-Type" stays as the caller gave it.
    static Task send(std::string_view address, std::string_view method, std::optional<std::string> body,
                     std::optional<Headers> headers, Completion completion, Redirects redirects = Redirects::follow);

    static void post(std::string_view address, std::string_view method, const Parameters& parameters,
                     std::optional<Headers> headers, Completion completion) {
        send(address, method, parameters, std::move(headers), std::move(completion));
    }
    static Task postJSON(std::string_view address, std::string_view method, const nlohmann::json& json,
                         std::optional<Headers> headers, Completion completion,
                         Redirects redirects = Redirects::follow) {
        return sendJSON(address, method, json, std::move(headers), std::move(completion), redirects);
    }

    // "application/x-www-form-urlencoded": keys and values percent-encoded against the RFC 3986 unreserved set.
    static std::string formBody(const Parameters& parameters);

private:
    static Task sendJSON(std::string_view address, std::string_view method, const nlohmann::json& json,
                         std::optional<Headers> headers, Completion completion,
                         Redirects redirects = Redirects::follow);
};

} // namespace tarvel
