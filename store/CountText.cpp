#include "store/CountText.h"

#include "platform/foundation/Localization.h"
#include "store/State.h"

namespace tarvel {

std::string countText(std::int64_t filter, std::int64_t unreadCount, std::int64_t starredCount) {
    const bool starred = filter == kFilterStarred;
    const std::int64_t n = starred ? starredCount : unreadCount;
    if (n <= 0)
        return platform::localizedString(starred ? "No starred items" : "No unread items");
    if (n == 1)
        return platform::localizedString(starred ? "1 starred item" : "1 unread item");
    // The translated template is filled literally: a translation is text, never a format.
    return platform::fillingPlaceholder(platform::localizedString(starred ? "%@ starred items" : "%@ unread items"),
                                        platform::localizedDecimal(n));
}

} // namespace tarvel
