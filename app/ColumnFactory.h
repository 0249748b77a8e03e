#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/navigation/CoreSizeableViewController.h"

namespace tarvel::app {

// Makes the root controller's columns by id ("users", "streams", "folder", "items", "article", "browser"): each
// column's own library registers its maker; an id without one gets a placeholder that shows the id, so the window
// is whole before every column exists. Thread: main.
class ColumnFactory final {
public:
    using Column = std::shared_ptr<corekit::nav::CoreSizeableViewController>;
    using Maker = std::function<Column()>;

    // The program's factory, with the accounts column, the two sidebars, the article list and the reading pane; the
    // browser column adds itself before the window is made.
    static const std::shared_ptr<ColumnFactory>& shared();

    void setMaker(std::string id, Maker maker);
    // A new column each call.
    Column make(std::string_view id) const;

private:
    std::map<std::string, Maker, std::less<>> m_makers;
};

// What the columns reach above themselves: the presenter of the setup screens and of the sign-in screens over the
// main window, the sidebar's editors and clipboard, and the add-subscription flow. The program's start-up calls it.
void installColumnServices();

} // namespace tarvel::app
