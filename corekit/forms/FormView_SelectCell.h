#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corekit/base/CoreLabel.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/FormView_ButtonCell.h"
#include "corekit/forms/FormView_ValueCell.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"

namespace tarvel::forms {

// The invisible button over a whole select row: it lights up under the pointer and when pressed, and holds the
// current choice and the option menu. A user's choice reports through its row; a choice from code does not.
// Thread: main.
class FormView::PopUpButton final : public corekit::CoreButton, public ui::MenuDelegate {
public:
    struct Option;
    static const ui::Action didSelectAction; // "didSelect:", every entry's action
    static const ui::Action showMenuAction;  // "showMenu:", the button's touch-down
    // Shows the menu under the button; the GTK host installs it. False when nothing could show it.
    using Presenter = std::function<bool(PopUpButton& button, const std::shared_ptr<ui::Menu>& menu)>;
    static void setPresenter(Presenter presenter);

    static std::shared_ptr<PopUpButton> create();

    std::int64_t selectedValue = 0;
    std::shared_ptr<ui::MenuItem> selectedItem() const { return m_selectedItem.lock(); }
    std::map<std::int64_t, std::string> options;
    std::vector<Option> optionsArray; // used instead of options when not empty
    const std::shared_ptr<ui::Menu>& menu() const { return m_menu; }

    void reloadMenu();
    void didSelect(ui::MenuItem& item);
    // What an entry of the open menu must be at least: the row's height less 5; none without a row.
    std::optional<double> entryHeight() const;
    // Through the installed presenter, else as the list under the row in the window's content view.
    bool showMenu();
    // The open list, if any; it closes on a choice or a click beside it.
    std::shared_ptr<ui::View> openList() const;
    // Where a list `height` high opens for a row, inside `area` (the window's content): under the row when it fits
    // there, else moved up until its bottom meets the area's, never above the area's top; cut to the area's height
    // when taller (the list then scrolls).
    static ui::Rect listFrame(ui::Rect row, double height, ui::Rect area);

    void menuNeedsUpdate(ui::Menu& menu) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    // A combo box to a screen reader: the choice is its description, and the assistive press, Space and Return
    // open the menu as the pointer's touch-down does (a button's press is its touch-up).
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::comboBox; }
    std::string accessibilityDescription() const override;
    unsigned accessibilityStates() const override;
    bool accessibilityPerformPress() override;
    void keyDown(const ui::Event& event) override;
    void faceDidChange() override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    std::shared_ptr<ui::Menu> m_menu;
    std::weak_ptr<ui::MenuItem> m_selectedItem;
    std::weak_ptr<ui::View> m_openList;
    RowHover m_hover;
};

// One choice of a select row; the value -999 is a separator.
struct FormView::PopUpButton::Option {
    std::int64_t value = 0;
    std::string title;
    std::function<ui::ImageRef()> image; // asked each time the menu is built
    std::optional<std::string> fontName;

    static constexpr std::int64_t separatorValue = -999;
    static Option separator() { return Option{separatorValue, "-", nullptr, std::nullopt}; }
};

// How an entry of the option menu looks beyond its title; the entry's represented object.
struct SelectEntryLook {
    std::optional<std::string> fontName;
    ui::ImageRef image;
};

// A choice among fixed integer options: the title, the chosen option's title right-aligned with a chevron after
// it, and the pop-up button over the whole row. Its value is the pop-up's current choice. Thread: main.
class FormView::SelectCell : public FormView::ValueCell {
public:
    using Option = PopUpButton::Option;
    using Options = std::variant<std::map<std::int64_t, std::string>, std::vector<Option>>;
    using ChangeHandler = std::function<void(SelectCell&)>;

    SelectCell(Size size, std::string key, std::optional<std::string> title, Options options, std::int64_t value,
               ChangeHandler changeHandler = nullptr);

    const std::shared_ptr<corekit::CoreLabel>& valueView() const { return m_valueView; }
    const std::shared_ptr<PopUpButton>& popup() const { return m_popup; }
    const std::shared_ptr<corekit::CoreKitView>& decorationView() const { return m_decorationView; }
    std::int64_t selectedValue() const { return m_popup->selectedValue; }
    void setSelectedValue(std::int64_t value); // no change report
    void reloadMenu() { m_popup->reloadMenu(); }
    std::optional<std::string> title(std::int64_t forValue) const;
    void selectWithValue(std::int64_t value); // a user's choice
    void setValueText(const std::string& text, const std::optional<std::string>& fontName);

    std::shared_ptr<ui::View> controlView() const override { return m_valueView; }
    std::optional<FormValue> value() const override { return FormValue(m_popup->selectedValue); }
    double height(std::optional<double> width = std::nullopt) const override;
    bool relayoutsOnWidthChange() const override { return m_valueView->isMultiLine(); }
    void setEnabled(bool enabled) override;
    void faceDidChange() override;
    void layoutContent() override;
    void layoutRow() override;
    void finishInit() override;

protected:
    void invokeChangeHandler() override;

private:
    void applyValueFont(const std::optional<std::string>& fontName);
    // The width the value has between the title and the chevron in a row of this width; and its wrapped height,
    // none on one line.
    double valueRoom(double width) const;
    std::optional<double> wrappedValueHeight(double width) const;
    void fitHeightToValue(); // a value that wraps differently makes the form lay its rows out again

    std::shared_ptr<corekit::CoreLabel> m_valueView;
    std::shared_ptr<corekit::CoreKitView> m_decorationView;
    std::shared_ptr<PopUpButton> m_popup;
    Options m_initialOptions;
    std::int64_t m_initialValue;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
