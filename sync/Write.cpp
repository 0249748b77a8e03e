#include "sync/Write.h"

#include <array>
#include <charconv>
#include <string_view>

namespace tarvel {

namespace {

constexpr std::string_view kFormCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";

void appendFormEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        if (kFormCharacters.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
}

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
            appendFormEncoded(body, key);
            body += '=';
            appendFormEncoded(body, text);
        }
    }
    return body;
}

} // namespace tarvel
