#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "corekit/navigation/CoreSizeableViewController.h"

namespace tarvel::forms {
class FormViewController;
}

namespace tarvel::setup {

// A form as a column of a navigation controller. Forms are scroll controllers, not columns (both derive from the
// base controller without virtual inheritance), so a page of the setup flow is pushed in one of these: the form is
// its only child, filling its view, and answers the column's id, widths, bars and bar items. Thread: main.
class AccountSetupFormColumn final : public corekit::nav::CoreSizeableViewController {
public:
    static std::shared_ptr<AccountSetupFormColumn> create(std::shared_ptr<forms::FormViewController> form);
    explicit AccountSetupFormColumn(std::shared_ptr<forms::FormViewController> form);

    const std::shared_ptr<forms::FormViewController>& form() const { return m_form; }
    // The form of a column, none for any other controller.
    static std::shared_ptr<forms::FormViewController> formOf(const std::shared_ptr<ui::ViewController>& column);

    std::string id() const override;
    double width() const override;
    void setWidth(double) override {}
    double minWidth() const override;
    double maxWidth() const override;

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    std::vector<std::string> toolbarItemIdentifiers() const override;
    bool hasNavigationBar() const override;
    bool hasToolbar() const override;
    double spacingTop() const override;
    double visibleSpacingTop() const override;
    double navigationBarSeparatorVisiblity() const override;
    double navigationBarSeparatorInset() const override;
    double largeTitleLocation() const override;
    bool handleReturnKey() override;
    std::shared_ptr<ui::View> recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) override;
    ui::Size preferredContentSize() override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void loadView() override;

private:
    std::shared_ptr<forms::FormViewController> m_form;
};

} // namespace tarvel::setup
