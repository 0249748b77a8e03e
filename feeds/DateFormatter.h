#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tarvel {

// A date shown in the user's locale and time zone in one of the program's display formats. A formatter is not
// shared between threads: each thread gets its own per format, kept in that thread's cache for its lifetime.
// Thread: the accessors on any; a formatter on the thread that asked for it.
class DateFormatter final {
public:
    enum class Style { none, shortStyle, medium, longStyle, full };

    static DateFormatter& shortDateAndTime();    // "shortDateAndTime/%@": short date, short time
    static DateFormatter& fullDate();            // "fullDate/%@": full date, no time
    static DateFormatter& time();                // "time/%@": short time
    static DateFormatter& fullDateAndTime();     // "fullDateAndTime/%@": full date, short time
    static DateFormatter& standardDateAndTime(); // "standardDateAndTime/%@": medium date (today, yesterday as words)

    // The calling thread's formatter for the key pattern, made on first request.
    static DateFormatter& cached(std::string_view keyPattern, Style dateStyle, Style timeStyle,
                                 bool relativeDates = false);

    DateFormatter(Style dateStyle, Style timeStyle, bool relativeDates);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string string(double secondsSince1970) const;

private:
    struct Format; // the ICU formatter stays in DateFormatter.cpp
    std::unique_ptr<Format> m_format;
};

} // namespace tarvel
