#pragma once

#include <cstdint>
#include <string>

namespace tarvel {

// The one-line count of an account or a sidebar row under an article filter, localised: the starred count under the
// starred filter, the unread count under every other ("No unread items", "1 unread item", "1,234 unread items"). A
// negative count reads as none. Thread: any.
std::string countText(std::int64_t filter, std::int64_t unreadCount, std::int64_t starredCount);

} // namespace tarvel
