#include "feeds/PageEncoding.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <uchardet.h>
#include <unicode/ucnv.h>

#include "feeds/StringHelpers.h"

namespace tarvel {
namespace {

// Browsers look for the meta charset in the first 1,024 bytes; some pages put long scripts first, so allow more.
constexpr std::size_t kMetaScanLength = 4096;

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

std::string charsetName(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() &&
           (text[start] == '"' || text[start] == '\'' || std::isspace(static_cast<unsigned char>(text[start]))))
        ++start;
    std::size_t end = start;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                                 text[end] == '_' || text[end] == '.' || text[end] == ':'))
        ++end;
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> converted(std::string_view data, const std::string& charset) {
    const auto name = lowercased(charset);
    if (name == "utf-8" || name == "utf8" || name == "ascii" || name == "us-ascii") {
        if (isValidUTF8(data))
            return std::string(data);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> from(ucnv_open(charset.c_str(), &status), ucnv_close);
    if (U_FAILURE(status) || !from)
        return std::nullopt;
    std::unique_ptr<UConverter, void (*)(UConverter*)> to(ucnv_open("UTF-8", &status), ucnv_close);
    if (U_FAILURE(status) || !to)
        return std::nullopt;
    std::string out(data.size() * 3 + 16, '\0');
    for (;;) {
        status = U_ZERO_ERROR;
        char* target = out.data();
        const char* source = data.data();
        ucnv_resetToUnicode(from.get());
        ucnv_resetFromUnicode(to.get());
        ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, data.data() + data.size(),
                       nullptr, nullptr, nullptr, nullptr, true, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(out.size() * 2);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        out.resize(static_cast<std::size_t>(target - out.data()));
        return out;
    }
}

std::optional<std::string> guessedCharset(std::string_view data) {
    std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), data.data(), data.size()) != 0)
        return std::nullopt;
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    if (!name || !*name)
        return std::nullopt;
    return std::string(name);
}

} // namespace

std::optional<std::string> metaCharset(std::string_view data) {
    const auto head = lowercased(data.substr(0, std::min(data.size(), kMetaScanLength)));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        const auto end = head.find('>', at);
        const std::string_view tag =
            std::string_view(head).substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (const auto charset = tag.find("charset"); charset != std::string::npos) {
            auto value = tag.substr(charset + 7);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
                value.remove_prefix(1);
            if (!value.empty() && value.front() == '=') {
                auto name = charsetName(value.substr(1));
                if (!name.empty())
                    return name;
            }
        }
        if (end == std::string::npos)
            break;
        at = end;
    }
    return std::nullopt;
}

std::string replacingLineSeparators(std::string text) {
    for (const std::string_view separator : {"\u2028", "\u2029"}) {
        std::size_t at = 0;
        while ((at = text.find(separator, at)) != std::string::npos) {
            text.replace(at, separator.size(), "\n");
            ++at;
        }
    }
    return text;
}

std::optional<std::string> decodePageText(std::string_view data, const std::optional<std::string>& httpCharset) {
    if (data.empty())
        return std::nullopt;
    for (const auto& charset : {httpCharset, metaCharset(data), guessedCharset(data)}) {
        if (!charset)
            continue;
        if (auto text = converted(data, *charset))
            return text;
    }
    if (isValidUTF8(data))
        return std::string(data);
    return converted(data, "ISO-8859-1");
}

} // namespace tarvel
