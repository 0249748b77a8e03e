#include "store/NumberParsing.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <locale.h>

#include "platform/support/Check.h"

namespace tarvel {
namespace {

// Kept for the life of the process; a per-call locale would cost more than the parse.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    TARVEL_CHECK(locale != static_cast<locale_t>(nullptr));
    return locale;
}

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<double> doubleValue(std::string_view string) {
    // strtod would skip leading white space; such text is not a number here.
    if (string.empty() || isCSpace(string.front()))
        return std::nullopt;
    const std::string text(string); // strtod needs the terminating NUL
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    // An embedded NUL stops strtod early and so fails this test too.
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> positiveNumber(const std::filesystem::path& inFile) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(inFile, error))
        return std::nullopt;
    std::ifstream in(inFile, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    const auto number = doubleValue(text);
    if (!number || !(*number > 0))
        return std::nullopt;
    return number;
}

} // namespace tarvel
