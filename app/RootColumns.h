#pragma once

#include <memory>
#include <optional>

#include "app/RootColumnsBase.h"

namespace tarvel::app {

// The root column controller of the main window: the layout class from the window's width (or the user's layout),
// the window's minimum size for the layout, the bar groups by class and appearance, the space bar while the reading
// pane is off screen, and the frontmost column closed before the window. Registers itself as the current root while
// it lives. Thread: main.
class RootColumns final : public RootColumnsBase {
public:
    static constexpr double kMinimumHeight = 500;

    static std::shared_ptr<RootColumns> create(std::shared_ptr<const ColumnFactory> factory);
    explicit RootColumns(std::shared_ptr<const ColumnFactory> factory);

    // The narrowest window the layout works in (automatic and single 320, compact 500, regular 620, full 820).
    static double minimumWidth(AppLayout layout);
    // The class the automatic layout gives a window of the width.
    static LayoutClass fittingLayoutClass(double width);

    // The virtual operations, in the order subclasses know them.
    // None: the current layout. Nothing while the view has no window; a narrower window is widened.
    virtual void updateWindowMinSize(std::optional<AppLayout> layout);
    // The close command: the browser, else the shown article, goes before the window; false lets the window close.
    virtual bool closeFrontColumn();
    // Escape, from whichever column has the keys, closes the in-app browser when it is shown.
    bool cancelOperation(ui::Responder* sender) override;

    void setAppLayout(AppLayout layout) override;
    using RootColumnsBase::unifiedNavigationBarGroups; // the navigation's getters beside the ones by class
    using RootColumnsBase::unifiedToolbarGroups;
    IdGroups unifiedNavigationBarGroups(LayoutClass layoutClass) const override;
    IdGroups unifiedToolbarGroups(LayoutClass layoutClass) const override;
    void updateLayoutClass() override;

    void viewDidLoad() override;
    void viewDidAppear() override;
    // The keys no column took.
    void keyDown(const ui::Event& event) override;
};

} // namespace tarvel::app
