#pragma once

#include <functional>
#include <string_view>

namespace tarvel::app {

class RootAccess;

// Makes the main window show an article named only by its id (a "tarvel5://article/" link, a read-later activity):
// its account selected, a row that lists it, the article selected and shown, the reading pane in view. The work goes
// through the columns' own selection handling so the application state and its observers follow. The first phase
// hides the viewer and pings its page; the second runs when the page answers, or not at all when it has not
// answered within kPingTimeout. Animations stay off from the first phase to the end, and the viewer's alpha and
// animationsDisabled are put back on every path. Thread: main.
class ArticleOpener final {
public:
    static constexpr double kHiddenAlpha = 0.02;
    static constexpr double kPingTimeout = 2.0; // seconds on Clock::current()
    static constexpr double kWidgetDelay = 0.5;

    // What refreshes the widgets after an opening; WidgetData::update() unless a test puts its own in.
    using WidgetUpdate = std::function<void()>;
    explicit ArticleOpener(WidgetUpdate widgetUpdate = {});

    // Nothing, and the saved selection untouched, when no article has the id or it has no account. The root must be
    // RootAccess::current() for the second phase to run.
    void openArticle(std::string_view id, RootAccess& root);

private:
    WidgetUpdate m_widgetUpdate;
};

} // namespace tarvel::app
