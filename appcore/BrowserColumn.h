#pragma once

#include <optional>
#include <string>

namespace tarvel::app {

// The in-app browser column as the root controller sees it. Thread: main.
class BrowserColumn {
public:
    virtual ~BrowserColumn() = default;

    // None while the browser shows no page.
    virtual std::optional<std::string> loadedArticleLink() const = 0;
};

} // namespace tarvel::app
