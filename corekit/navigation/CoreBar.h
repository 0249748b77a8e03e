#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"

namespace tarvel::corekit {
class CoreVisualEffectView;
}

namespace tarvel::corekit::nav {

class CoreBarItem;

// A bar across the whole width of a navigation controller, named by its id ("navigationBar", "toolbar"). It draws
// nothing itself: it holds one segment (`CoreBar::View`) per group of columns sharing the bar, and each segment's
// line. Made only from an id; lives as long as its navigation controller. Thread: main.
class CoreBar : public CoreKitView, public virtual roles::Bar {
public:
    // The side of the content a bar stands on: top for the navigation bar, bottom for the toolbar.
    enum class Edge { top, bottom };
    class View;

    static constexpr double kItemHeight = 34;

    static std::shared_ptr<CoreBar> create(std::string id);
    explicit CoreBar(std::string id);
    ~CoreBar() override;

    const std::string& id() const { return m_id; }
    // Translucent: every background given to a segment is replaced by none.
    bool isTranslucent() const { return m_isTranslucent; }
    void setIsTranslucent(bool translucent) { m_isTranslucent = translucent; }
    // The segments and the bar-item factory keep the items; the bar only offers the map.
    std::unordered_map<std::string, std::shared_ptr<CoreBarItem>>& items() { return m_items; }
    // The system title bar's backdrop of a navigation bar; none otherwise.
    const std::shared_ptr<CoreVisualEffectView>& background() const { return m_background; }

    virtual Edge edge() const { return Edge::top; }
    double itemHeight() const override { return 0; }

    // A segment or an item's view; none where the bar has no segment, so the columns under it keep their clicks.
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void viewDidMoveToWindow() override;
    // In a window only: drops the backdrop and, on a navigation bar whose controller uses the system title bar,
    // adds a new one. The bar's title-bar choice can change while it stays in its window.
    void updateBackground();

private:
    bool m_isTranslucent = false;
    std::string m_id;
    std::unordered_map<std::string, std::shared_ptr<CoreBarItem>> m_items;
    const ui::TrackingArea* m_trackingArea = nullptr; // owned by the view's list
    std::shared_ptr<CoreVisualEffectView> m_background;
};

class CoreNavigationBar final : public CoreBar, public roles::NavigationBar {
public:
    static std::shared_ptr<CoreNavigationBar> create(std::string id = "navigationBar");
    using CoreBar::CoreBar;
    Edge edge() const override { return Edge::top; }
    double itemHeight() const override { return kItemHeight; }
};

class CoreToolbar final : public CoreBar, public roles::Toolbar {
public:
    static std::shared_ptr<CoreToolbar> create(std::string id = "toolbar");
    using CoreBar::CoreBar;
    Edge edge() const override { return Edge::bottom; }
    double itemHeight() const override { return kItemHeight; }
};

} // namespace tarvel::corekit::nav
