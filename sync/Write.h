#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

    Write() = delete;

    // "application/x-www-form-urlencoded": keys and values percent-encoded against the RFC 3986 unreserved set.
    static std::string formBody(const Parameters& parameters);
};

} // namespace tarvel
