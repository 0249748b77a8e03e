#include "store/CountText.h"

#include "platform/foundation/Localization.h"
#include "store/State.h"

namespace tarvel {

std::string countText(std::int64_t filter, std::int64_t unreadCount, std::int64_t starredCount) {
    const bool starred = filter == kFilterStarred;
    const std::int64_t n = starred ? starredCount : unreadCount;
    if (n <= 0)
        return starred ? platform::localizedString("No starred items") : platform::localizedString("No unread items");
    // The translated form is filled literally: a translation is text, never a format.
    const auto line =
        starred ? platform::localizedPlural("%@ starred item", "%@ starred items", static_cast<std::uint64_t>(n))
                : platform::localizedPlural("%@ unread item", "%@ unread items", static_cast<std::uint64_t>(n));
    return platform::fillingPlaceholder(line, platform::localizedDecimal(n));
}

} // namespace tarvel
