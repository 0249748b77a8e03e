/*
 * Gives navigation tests their columns, a controller with settable id groups, and a fixture that
 * joins them. A test makes columns with makeColumns or FakeColumn::create, passes them to load,
 * and then reads the layout or what the columns recorded. load works without a window; show is the
 * optional step that puts the controller in one. The fixture makes the light face current before
 * each test and clears it last, once the controller, the window and the queued main-thread work
 * are gone.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/navigation/CoreNavigationViewController_Views.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::test {

// A column with an id and widths that records the pin notices it hears.
class FakeColumn final : public corekit::nav::CoreSizeableViewController {
public:
    static std::shared_ptr<FakeColumn> create(std::string id, double width = 300, double minWidth = 0,
                                              double maxWidth = kFlexibleWidth) {
        // The fields are private and have no constructor arguments, so they are filled in after
        // make_shared; a width outside minWidth and maxWidth is stored as given.
        auto column = std::make_shared<FakeColumn>();
        column->m_id = std::move(id);
        column->m_width = width;
        column->m_minWidth = minWidth;
        column->m_maxWidth = maxWidth;
        return column;
    }
    std::string id() const override { return m_id; }
    double width() const override { return m_width; }
    // Stores the width unclamped, so a test reads back exactly what the layout assigned.
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return m_minWidth; }
    double maxWidth() const override { return m_maxWidth; }
    bool navigationControllerWillPin(corekit::nav::CoreNavigationViewController&,
                                     const std::shared_ptr<CoreSizeableViewController>& pinned, const Group&) override {
        // Records the id of the pinned column, which need not be this one: every column that is
        // told adds an entry to its own list.
        willPins.push_back(pinned->id());
        return true;
    }
    bool navigationControllerDidPin(corekit::nav::CoreNavigationViewController&,
                                    const std::shared_ptr<CoreSizeableViewController>& pinned, const Group&) override {
        didPins.push_back(pinned->id());
        return true;
    }
    void didBecomeHidden() override { visibility.push_back("hidden"); }
    void didBecomeVisible() override { visibility.push_back("visible"); }
    bool navigationControllerDidLayout(corekit::nav::CoreNavigationViewController&) override {
        ++layouts;
        return true;
    }
    std::vector<std::string> willPins;
    std::vector<std::string> didPins;
    std::vector<std::string> visibility; // the notices of the apply pass, in order
    int layouts = 0;

private:
    std::string m_id;
    double m_width = 300;
    double m_minWidth = 0;
    double m_maxWidth = kFlexibleWidth;
};

// A navigation controller whose id groups the test sets.
class GroupedNavigation final : public corekit::nav::CoreNavigationViewController {
public:
    // These return copies of the public fields, so a test may change a field at any time and the
    // next call sees the new groups.
    IdGroups pinGroups() const override { return pins; }
    IdGroups unifiedNavigationBarGroups() const override { return navigationBars; }
    IdGroups unifiedToolbarGroups() const override { return toolbars; }
    IdGroups pins, navigationBars, toolbars;
};

using Columns = std::vector<std::shared_ptr<FakeColumn>>;

// The ids double as labels in the recorded notices, so give each column a different one; widths
// are the defaults of create, 300 with a minimum of 0 and a flexible maximum.
inline Columns makeColumns(std::initializer_list<std::string> ids) {
    Columns columns;
    for (const auto& id : ids)
        columns.push_back(FakeColumn::create(id));
    return columns;
}

inline corekit::nav::CoreNavigationViewController::Children children(const Columns& columns) {
    // The iterator pair lets each FakeColumn pointer convert to the element type of Children,
    // while the test keeps its own typed pointers to the same columns.
    return {columns.begin(), columns.end()};
}

// A navigation controller of the given width, its view loaded, outside any window until shown.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override { corekit::CoreFace::setCurrent(corekit::CoreFace::light()); }
    void TearDown() override {
        // Empty when the test never called show. Otherwise the controller is detached first, so
        // the window no longer shows it when both are released.
        if (window)
            window->setContentViewController(nullptr);
        navigation.reset();
        window.reset();
        // Work still queued on the main thread runs here, while a face is still current.
        drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
    }
    void load(const Columns& columns, double width = 1000) {
        // The frame comes first, so the columns arrive in a view that already has its width.
        navigation->view()->setFrame(ui::Rect(0, 0, width, 800));
        navigation->setViewControllers(children(columns));
    }
    void show(double width = 1000) {
        window = corekit::CoreWindow::create(ui::Rect(0, 0, width, 800));
        window->setContentViewController(navigation);
        // Set again after attaching, so the view has exactly this size whatever the window gave
        // it.
        navigation->view()->setFrame(ui::Rect(0, 0, width, 800));
    }
    corekit::nav::CoreNavigationViewController::Layout& layout() { return *navigation->layouter(); }

    std::shared_ptr<GroupedNavigation> navigation = std::make_shared<GroupedNavigation>();
    std::shared_ptr<corekit::CoreWindow> window;
};

} // namespace tarvel::test
