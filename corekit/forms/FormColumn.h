#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "corekit/navigation/CoreSizeableViewController.h"

namespace tarvel::forms {

class FormViewController;

// A form as a column of a navigation controller. Forms are scroll view controllers, not column controllers, so the
// column holds the form as its child, fills its view with the form's and hands the navigation's questions (bar
// items, spacing, sizes) to it. The form also gets the column's bar controllers, so it finds its own bar items.
// Thread: main.
class FormColumn final : public corekit::nav::CoreSizeableViewController {
public:
    static std::shared_ptr<FormColumn> create(std::shared_ptr<FormViewController> form);
    explicit FormColumn(std::shared_ptr<FormViewController> form); // through create(), which adopts the form

    const std::shared_ptr<FormViewController>& form() const { return m_form; }
    // The column holding the form; none when it is shown some other way.
    static std::shared_ptr<FormColumn> holding(const FormViewController& form);

    std::string id() const override;
    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override;
    double maxWidth() const override;

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    std::vector<std::string> toolbarItemIdentifiers() const override;
    bool hasNavigationBar() const override;
    bool hasToolbar() const override;
    void setNavigationBarController(const std::shared_ptr<corekit::roles::BarController>& controller) override;
    void setToolbarController(const std::shared_ptr<corekit::roles::BarController>& controller) override;
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    ui::Size preferredContentSize() override;
    void setPreferredContentSize(ui::Size size) override;
    double spacingTop() const override;
    double visibleSpacingTop() const override;
    double largeTitleLocation() const override;
    double navigationBarSeparatorVisiblity() const override;
    double navigationBarSeparatorInset() const override;
    void didBecomeVisible() override;
    void didBecomeHidden() override;
    bool navigationControllerWillPin(corekit::nav::CoreNavigationViewController& navigation,
                                     const std::shared_ptr<CoreSizeableViewController>& pinned,
                                     const Group& group) override;
    bool handleReturnKey() override;
    std::shared_ptr<ui::View> recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) override;

    void viewDidLoad() override;

private:
    std::shared_ptr<FormViewController> m_form;
    double m_width = kFlexibleWidth;
};

} // namespace tarvel::forms
