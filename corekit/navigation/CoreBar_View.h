#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string_view>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/navigation/CoreBar.h"

namespace tarvel::corekit::nav {

// One segment of a bar: paints the face's bar background, carries the item views of its columns, places its
// one-pixel separator line (which lives in the bar, beside the segment) and keeps the collapse state of the bars
// sliding away. Made by its bar view controller, which puts it into the bar and takes it out. Thread: main.
class CoreBar::View final : public CoreBackgroundView, public roles::BarView {
    struct Token {
        explicit Token() = default;
    };

public:
    enum class State { expanded, collapsed, expanding, collapsing };
    static std::string_view rawValue(State state);
    static std::optional<State> stateFromRawValue(std::string_view raw); // none for any other string

    // Only made here: the inner background joins the segment once the segment is owned.
    static std::shared_ptr<View> create(Edge edge);
    View(Token, Edge edge);
    ~View() override;

    const std::shared_ptr<CoreBackgroundView>& background() const { return m_background; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    Edge edge() const { return m_edge; }
    std::shared_ptr<ui::View> line() const override { return m_line; }
    const std::shared_ptr<CoreKitView>& lineView() const { return m_line; } // without a reference count
    double separatorOpacity() const { return m_separatorOpacity; }
    void setSeparatorOpacity(double opacity) { m_separatorOpacity = opacity; }
    double separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(double inset) { m_separatorInset = inset; }

    // While expanding or collapsing the animating controller owns the state.
    bool isTransitioning() const { return m_state == State::expanding || m_state == State::collapsing; }
    // The line along the bar's side of the segment, inset at both ends by at most half the width; none outside a
    // window.
    void layoutLine();
    // The face's bar colours; under the system title bar a navigation segment keeps what it has.
    void updateAppearance();

    void faceDidChange() override;
    void setFrame(ui::Rect frame) override;
    void viewDidMoveToSuperview() override; // the line leaves the bar with the segment
    void viewDidMoveToWindow() override;
    // Hiding ends a slide-away at once: the sublayer and line transforms go back to the identity.
    void setHidden(bool hidden) override;
    // A CoreFace::Background (shown with its material's flat colour, not an effect view), or nothing; nothing at
    // all in a translucent bar.
    void setBackground(const std::any& background) override;

    // A drag on the empty segment moves the window (the host does it for the navigation bar's frame-view hits).
    bool mouseDownCanMoveWindow() const override { return true; }
    // Swallowed, so the views behind the bar do not get them.
    void mouseDown(const ui::Event& /*event*/) override {}
    void scrollWheel(const ui::Event& /*event*/) override {}
    // Collapsed and collapsing segments take no clicks; the empty part of a navigation-bar segment answers the
    // window's frame view, as a title bar does.
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;

private:
    std::shared_ptr<CoreBackgroundView> m_background;
    State m_state = State::expanded;
    Edge m_edge;
    std::shared_ptr<CoreKitView> m_line;
    double m_separatorOpacity = 1;
    double m_separatorInset = 0;

    std::shared_ptr<CoreBar> bar() const;
    bool isUnderSystemTitleBar() const;
};

} // namespace tarvel::corekit::nav
