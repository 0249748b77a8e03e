#include "feeds/DateFormatter.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include "platform/text/StringHash.h"

namespace tarvel {

namespace {

UDateFormatStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::none:
        return UDAT_NONE;
    case DateFormatter::Style::shortStyle:
        return UDAT_SHORT;
    case DateFormatter::Style::medium:
        return UDAT_MEDIUM;
    case DateFormatter::Style::longStyle:
        return UDAT_LONG;
    case DateFormatter::Style::full:
        return UDAT_FULL;
    }
    return UDAT_NONE;
}

} // namespace

struct DateFormatter::Format {
    UDateFormat* format = nullptr;
    ~Format() {
        if (format)
            udat_close(format);
    }
};

DateFormatter::DateFormatter(Style dateStyle, Style timeStyle, bool relativeDates) : m_format(new Format) {
    UErrorCode status = U_ZERO_ERROR;
    auto date = icuStyle(dateStyle);
    if (relativeDates && date != UDAT_NONE)
        date = static_cast<UDateFormatStyle>(date | UDAT_RELATIVE);
    // The default locale and zone: the user's, as the environment gives them.
    m_format->format = udat_open(icuStyle(timeStyle), date, nullptr, nullptr, 0, nullptr, 0, &status);
    // Shown on its own in a cell or a label: "Today", not the mid-sentence "today". A day's name starts its caption,
    // and several languages (German, French, Swedish…) keep it lower-case on its own, so it is capitalised as a
    // sentence's first word: "Heute, 01:23", not "heute, 01:23".
    if (U_SUCCESS(status))
        udat_setContext(m_format->format,
                        relativeDates ? UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE
                                      : UDISPCTX_CAPITALIZATION_FOR_STANDALONE,
                        &status);
    if (U_FAILURE(status) && m_format->format) {
        udat_close(m_format->format);
        m_format->format = nullptr;
    }
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::string(double secondsSince1970) const {
    if (!m_format->format)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> buffer(64);
    int32_t length = udat_format(m_format->format, secondsSince1970 * 1000.0, buffer.data(),
                                 static_cast<int32_t>(buffer.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        buffer.resize(static_cast<std::size_t>(length) + 1);
        length = udat_format(m_format->format, secondsSince1970 * 1000.0, buffer.data(),
                             static_cast<int32_t>(buffer.size()), nullptr, &status);
    }
    if (U_FAILURE(status))
        return {};
    // The locale's narrow no-break space before "AM" is next to nothing in some of the interface's fonts, which
    // wrote "3:48AM" in one place and "4:00 AM" in another: every time gets the plain no-break space instead.
    std::replace(buffer.begin(), buffer.begin() + length, UChar{0x202F}, UChar{0x00A0});
    std::string text(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t written = 0;
    u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &written, buffer.data(), length, &status);
    if (U_FAILURE(status))
        return {};
    text.resize(static_cast<std::size_t>(written));
    return text;
}

DateFormatter& DateFormatter::cached(std::string_view keyPattern, Style dateStyle, Style timeStyle,
                                     bool relativeDates) {
    // One cache per thread stands for the key's thread part ("%@"): a formatter never crosses threads, and a
    // thread's formatters go with it.
    thread_local std::unordered_map<std::string, std::unique_ptr<DateFormatter>, platform::StringHash, std::equal_to<>>
        cache;
    auto found = cache.find(keyPattern);
    if (found == cache.end())
        found =
            cache.emplace(std::string(keyPattern), std::make_unique<DateFormatter>(dateStyle, timeStyle, relativeDates))
                .first;
    return *found->second;
}

DateFormatter& DateFormatter::shortDateAndTime() {
    return cached("shortDateAndTime/%@", Style::shortStyle, Style::shortStyle);
}

DateFormatter& DateFormatter::fullDate() {
    return cached("fullDate/%@", Style::full, Style::none);
}

DateFormatter& DateFormatter::time() {
    return cached("time/%@", Style::none, Style::shortStyle);
}

DateFormatter& DateFormatter::fullDateAndTime() {
    return cached("fullDateAndTime/%@", Style::full, Style::shortStyle);
}

DateFormatter& DateFormatter::standardDateAndTime() {
    return cached("standardDateAndTime/%@", Style::medium, Style::shortStyle, true);
}

} // namespace tarvel
