#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corekit/tables/CoreTableViewHeaderTitleView.h"

namespace tarvel::lists {

// The header of one section of the article list: the day its articles were published ("Today", "Yesterday" or the
// full date, in the system's time zone) or, while the list is grouped by feed, the feed's current title. The title
// is always worked out from the section key. Thread: main.
class DayHeader final : public corekit::tables::CoreTableViewHeaderTitleView {
public:
    static std::shared_ptr<DayHeader> create(std::optional<std::string> reuseIdentifier) {
        return make<DayHeader>(std::move(reuseIdentifier));
    }
    explicit DayHeader(std::optional<std::string> reuseIdentifier);

    const std::optional<std::string>& day() const { return m_day; }
    // The section key: eight digits of a day, or a feed's stream id.
    void setDay(std::optional<std::string> day);
    // The title again from the key (a renamed feed, a new day).
    void refreshTitle();

    // The day's title, empty for a key that is not eight digits of a real date.
    static std::string dayTitle(std::string_view key);

    double titleInset() const override;
    void resetForReuse() override;

private:
    std::optional<std::string> m_day;
};

// The empty footer under each section of the article list.
class SectionFooter final : public corekit::tables::CoreTableViewHeaderFooterView {
public:
    using CoreTableViewHeaderFooterView::CoreTableViewHeaderFooterView;
};

} // namespace tarvel::lists
