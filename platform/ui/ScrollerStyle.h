#pragma once

#include <string_view>

namespace tarvel::ui {

// How scrollers look: legacy ones take their width beside the content, overlay ones float over it and fade.
enum class ScrollerStyle { legacy = 0, overlay = 1 };

// Posted on platform::NotificationCenter's default centre, on main, when the preferred style changes; no object.
inline constexpr std::string_view kPreferredScrollerStyleDidChange = "PreferredScrollerStyle.DidChange";

// The style the desktop prefers: overlay until the host reads the desktop's setting. Thread: main.
ScrollerStyle preferredScrollerStyle();
void setPreferredScrollerStyle(ScrollerStyle style); // posts the change only when the style differs

// The width of a scroller of the regular size: legacy 15, overlay 16.
double scrollerWidth(ScrollerStyle style);

} // namespace tarvel::ui
