#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "preferences/PrefPaneViewController.h"

namespace tarvel::app {
class AppInfoProvider;
}

namespace tarvel::prefs {

// The General pane: the launcher's badge (only on a desktop that draws it), where links open and the browser they
// open in, the article list's order, grouping and Caps Lock click, and how marking everything read behaves. Each row
// reads its app-wide setting when the view loads and writes it back at once with the setting's change notice; the order
// and grouping rows also tell the article list. The browsers offered are read when the view loads. Thread: main.
class PrefGeneralViewController final : public PrefPaneViewController {
public:
    static constexpr std::int64_t kSystemBrowserValue = -99;

    // What the pane tells the article list directly; the shell installs them.
    struct ArticleListHooks {
        std::function<void()> itemOrderDidChange;
        std::function<void()> itemGroupingDidChange;
    };
    static void setArticleListHooks(ArticleListHooks hooks);
    // Shows the mark-all shortcut warning (message, informative text); the default runs the alert.
    using Warning = std::function<void(const std::string& message, const std::string& info)>;
    static void setWarningPresenter(Warning warning); // none: the alert again

    // The browsers offered, by desktop id: the https handlers that handle http too, in the desktop's order, then
    // the preferred ones first and each group by id (code points, so capitals first).
    static std::vector<std::string> browserDesktopIds(app::AppInfoProvider& provider);

    PrefGeneralViewController();

    // Stores the mark-all confirmation and, turned off while the mark-all shortcut has no modifier, warns after the
    // switch's change; the Shortcuts pane's switch does the same.
    static void readAllConfirmDidChange(bool on);

protected:
    void addRows() override;

private:
    void addBrowserRow();
};

} // namespace tarvel::prefs
