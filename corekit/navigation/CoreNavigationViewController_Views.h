#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"

namespace tarvel::corekit::nav {

// The navigation controller's view: lays the columns out again when its size or window changes, and refuses input
// while the controller is busy moving columns.
class CoreNavigationViewController::View : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void setFrame(ui::Rect frame) override;
    void viewDidMoveToWindow() override;
    bool isUserInteractionEnabled() const override;
};

// The view the controller loads. The separators name their own resize cursor, which the host shows over them.
class CoreNavigationViewController::RootView final : public View {
public:
    using View::View;
};

// The view around each column's view, a direct subview of the navigation view. It does not clip (shadows and
// overhangs show) and lets clicks on its own empty area reach what lies below.
class CoreNavigationViewController::Wrapper final : public CoreKitView, public roles::NavigationWrapper {
public:
    explicit Wrapper(ui::Rect frame = {});
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
};

// An edge shadow for one side of a column.
class CoreNavigationViewController::Decoration::Shadow final : public CoreLayer {
public:
    enum class Edge { left, right };
    explicit Shadow(Edge edge) : m_edge(edge) {}
    Edge edge() const { return m_edge; }

private:
    Edge m_edge;
};

// The translucent black layer over a column that dims it by the share of it that is covered; the layout sets its
// frame and opacity. Without a shadow it only darkens.
class CoreNavigationViewController::Decoration::Overlayer final : public CoreLayer {
public:
    static std::shared_ptr<Overlayer> create(std::shared_ptr<Shadow> shadowRight = nullptr);
    explicit Overlayer(std::shared_ptr<Shadow> shadowRight);
    const std::shared_ptr<Shadow>& shadowRight() const { return m_shadowRight; }
    void setFrame(ui::Rect frame) override;
    void setContentsScale(double scale) override;

private:
    std::shared_ptr<Shadow> m_shadowRight;
};

// The one-pixel line left of a column (the column whose id it carries), with a wider invisible grip that takes the
// clicks and shows the resize cursor. A press and drag on the grip resizes the visible column to its left.
class CoreNavigationViewController::Decoration::Separator final : public CoreKitView {
public:
    class Track;
    static constexpr double kGripOutset = 2; // the grip reaches this far beyond the line on each side

    static std::shared_ptr<Separator> create(std::string id, const std::shared_ptr<Layout>& layout);
    Separator(std::string id, const std::shared_ptr<Layout>& layout);
    ~Separator() override;

    const std::string& id() const { return m_id; }
    std::shared_ptr<Layout> layout() const { return m_layout.lock(); }
    const std::shared_ptr<Track>& track() const { return m_track; }

    // Hidden, it takes no clicks; shown, only its grip does.
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
    // The drag: the press makes it, each move resizes, the release ends it. The host keeps the pointer's moves with
    // its widget while the button is down, so no loop waits for events.
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    std::string m_id;
    std::weak_ptr<Layout> m_layout;
    std::shared_ptr<Track> m_track;
    std::shared_ptr<Layout::Drag> m_drag;
    double m_pressX = 0;
    double m_lastX = 0;
};

// The grip around the line: 5 points wide, centred on it, naming the resize cursor.
class CoreNavigationViewController::Decoration::Separator::Track final : public CoreKitView {
public:
    explicit Track(ui::Rect frame);
};

} // namespace tarvel::corekit::nav
