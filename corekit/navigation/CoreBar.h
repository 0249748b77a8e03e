#pragma once

#include <memory>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"

namespace tarvel::corekit::nav {

// A navigation bar or toolbar of a navigation controller, named by its identifier ("navigationBar", "toolbar").
// Its segments and items come with the bar classes; until then it is a view that the layout places. Thread: main.
class CoreBar : public CoreKitView, public virtual roles::Bar {
public:
    // The side of the content a bar stands on: top for the navigation bar, bottom for the toolbar.
    enum class Edge { top, bottom };
    static constexpr double kItemHeight = 34;

    static std::shared_ptr<CoreBar> create(std::string identifier) { return std::make_shared<CoreBar>(identifier); }
    explicit CoreBar(std::string identifier) : m_identifier(std::move(identifier)) {}
    const std::string& identifier() const { return m_identifier; }
    double itemHeight() const override { return kItemHeight; }

private:
    std::string m_identifier;
};

} // namespace tarvel::corekit::nav
