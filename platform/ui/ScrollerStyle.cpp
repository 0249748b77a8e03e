#include "platform/ui/ScrollerStyle.h"

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainThread.h"

namespace tarvel::ui {
namespace {

ScrollerStyle s_preferred = ScrollerStyle::overlay; // main

} // namespace

ScrollerStyle preferredScrollerStyle() {
    TARVEL_UI_ASSERT_MAIN();
    return s_preferred;
}

void setPreferredScrollerStyle(ScrollerStyle style) {
    TARVEL_UI_ASSERT_MAIN();
    if (style == s_preferred)
        return;
    s_preferred = style;
    platform::NotificationCenter::defaultCenter().post(std::string(kPreferredScrollerStyleDidChange));
}

double scrollerWidth(ScrollerStyle style) {
    return style == ScrollerStyle::legacy ? 15 : 16;
}

} // namespace tarvel::ui
