/*
 * Turns a section's key into its header title. setDay keeps the key and refreshTitle reads it as a
 * feed's id or as a day, whichever the current grouping calls for, so a change of grouping needs
 * another refresh.
 */
#include "lists/DayHeader.h"

#include <ctime>

#include "appcore/ListGlobals.h"
#include "feeds/DateFormatter.h"
#include "lists/ArticleCell.h"
#include "store/Store.h"
#include "store/Stream.h"

namespace tarvel::lists {

DayHeader::DayHeader(std::optional<std::string> reuseIdentifier)
    : CoreTableViewHeaderTitleView(std::move(reuseIdentifier)) {
}

std::string DayHeader::dayTitle(std::string_view key) {
    if (key.size() != 8)
        return {};
    // Checked before std::stoi, which would throw on letters and accept a sign or leading spaces.
    for (const char c : key)
        if (c < '0' || c > '9')
            return {};
    std::tm day{};
    // std::tm counts years from 1900 and months from 0: "20240305" becomes 124, 2 and 5.
    day.tm_year = std::stoi(std::string(key.substr(0, 4))) - 1900;
    day.tm_mon = std::stoi(std::string(key.substr(4, 2))) - 1;
    day.tm_mday = std::stoi(std::string(key.substr(6, 2)));
    day.tm_hour = 12; // noon: the day stays the day across a change of summer time
    day.tm_isdst = -1;
    const int month = day.tm_mon, date = day.tm_mday;
    // mktime rewrites an impossible date instead of refusing it, 31 February 2024 becoming 2
    // March, so month and date are compared with what went in.
    const std::time_t time = std::mktime(&day);
    if (time == -1 || day.tm_mon != month || day.tm_mday != date) // "20240231" is no day
        return {};
    static thread_local DateFormatter formatter(DateFormatter::Style::full, DateFormatter::Style::none, true);
    return formatter.string(static_cast<double>(time));
}

void DayHeader::setDay(std::optional<std::string> day) {
    m_day = std::move(day);
    refreshTitle();
}

void DayHeader::refreshTitle() {
    std::optional<std::string> title;
    if (m_day) {
        if (ListGlobals::itemsGroupedByFeed()) {
            if (auto stream = Store::realm()->object<Stream>(*m_day))
                title = stream->title();
        } else if (auto text = dayTitle(*m_day); !text.empty()) {
            title = std::move(text);
        }
    }
    // A missing key, an unknown feed or an invalid day clears the title, so a reused header shows
    // no old one.
    setTitle(std::move(title));
}

double DayHeader::titleInset() const {
    const auto favicon = ArticleCell::faviconSize();
    return favicon.width > 0 ? favicon.width + ArticleCell::kThumbnailSpacing : 0;
}

void DayHeader::resetForReuse() {
    CoreTableViewHeaderTitleView::resetForReuse();
    m_day.reset();
}

} // namespace tarvel::lists
