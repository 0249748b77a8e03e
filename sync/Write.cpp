#include "sync/Write.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "platform/http/URL.h"

namespace tarvel {

namespace {

constexpr const char* kContentType = "Content-Type";

} // namespace

Write::FormValue::FormValue(double value) {
    std::array<char, 32> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    m_texts.emplace_back(buffer.data(), ec == std::errc() ? end : buffer.data());
}

Write::FormValue Write::FormValue::list(std::initializer_list<FormValue> elements) {
    FormValue value;
    for (const auto& element : elements)
        value.m_texts.insert(value.m_texts.end(), element.m_texts.begin(), element.m_texts.end());
    return value;
}

Write::FormValue Write::FormValue::list(const std::vector<std::string>& elements) {
    FormValue value;
    value.m_texts = elements;
    return value;
}

std::string Write::formBody(const Parameters& parameters) {
    std::string body;
    for (const auto& [key, value] : parameters) {
        for (const auto& text : value.texts()) {
            if (!body.empty())
                body += '&';
            body += platform::percentEncoded(key, platform::isUnreservedCharacter);
            body += '=';
            body += platform::percentEncoded(text, platform::isUnreservedCharacter);
        }
    }
    return body;
}

Write::Task Write::send(std::string_view address, std::string_view method, const Parameters& parameters,
                        std::optional<Headers> headers, Completion completion) {
    Headers fields = headers.value_or(Headers{});
    fields[kContentType] = "application/x-www-form-urlencoded";
    return send(address, method, formBody(parameters), std::move(fields), std::move(completion));
}

Write::Task Write::sendJSON(std::string_view address, std::string_view method, const nlohmann::json& json,
                            std::optional<Headers> headers, Completion completion, Redirects redirects) {
    std::string body;
    try {
        body = json.dump(); // compact, keys as the value holds them
    } catch (const nlohmann::json::exception&) {
        completion(std::nullopt, std::nullopt, std::nullopt); // a string that is no UTF-8
        return std::nullopt;
    }
    Headers fields = headers.value_or(Headers{});
    fields[kContentType] = "application/json; charset=utf-8";
    return send(address, method, std::move(body), std::move(fields), std::move(completion), redirects);
}

Write::Task Write::send(std::string_view address, std::string_view method, std::optional<std::string> body,
                        std::optional<Headers> headers, Completion completion, Redirects redirects) {
    auto url = platform::URL::lenient(address);
    if (!url) {
        completion(std::nullopt, std::nullopt, std::nullopt);
        return std::nullopt;
    }
    platform::URLRequest request(std::move(*url));
    request.method = std::string(method);
    request.body = std::move(body);
    request.followsRedirects = redirects == Redirects::follow;
    if (headers)
        for (const auto& [name, value] : *headers)
            request.setValue(value, name);
    if (!request.isSendable()) {
        completion(std::nullopt, std::nullopt, std::nullopt);
        return std::nullopt;
    }
    return platform::URLSession::shared().dataTask(std::move(request), std::move(completion));
}

} // namespace tarvel
