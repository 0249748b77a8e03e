#pragma once

#include <memory>
#include <string>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreTextField.h"
#include "corekit/tables/CoreTableView.h"

namespace tarvel::corekit::tables {

class CoreTableViewController;

// What a list controller hears of its filter field: the text without white space or line breaks at either end.
class CoreTableViewSearchFieldDelegate {
public:
    virtual ~CoreTableViewSearchFieldDelegate() = default;
    virtual void searchFieldDidChange(const std::string& text) = 0;
};

// A column that shows the field above a table it keeps itself, where no table controller does it.
class CoreTableViewSearchFieldHost {
public:
    virtual ~CoreTableViewSearchFieldHost() = default;
    // The field closes: slide it away as a table controller hides its header view.
    virtual void hideSearchField(bool animated) = 0;
};

// The filter field a list shows above its rows as the controller's header view: a rounded text box with a "Filter"
// placeholder and a clear button on the bar background, a hairline below that fades in and out with the slide.
// The text reaches the controller as a plain string. Escape, the clear button, Return on blanks, or leaving the field
// empty close it; Return on text hands the focus to the list. Thread: main.
class CoreTableView::SearchField : public CoreKitView, public CoreTextFieldDelegate {
public:
    // No behaviour of its own: a name for the field inside the filter.
    class TextField : public CoreTextField {
    public:
        static std::shared_ptr<TextField> create(ui::Rect frame);
        using CoreTextField::CoreTextField;
    };

    // The controller is held weakly and hears searchFieldDidChange when it is a CoreTableViewSearchFieldDelegate; it
    // is a table controller or a CoreTableViewSearchFieldHost.
    static std::shared_ptr<SearchField> create(const std::shared_ptr<ui::ViewController>& controller);
    explicit SearchField(const std::shared_ptr<ui::ViewController>& controller);

    const std::shared_ptr<TextField>& textField() const { return m_textField; }
    const std::shared_ptr<CoreKitView>& textBackground() const { return m_textBackground; }
    // Kept so the hierarchy is complete; it punches nothing out, as the renderer has no "clear" blend.
    const std::shared_ptr<CoreKitView>& clearView() const { return m_clearView; }
    const std::shared_ptr<CoreBackgroundView>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<CoreKitView>& lineView() const { return m_lineView; }
    const std::shared_ptr<CoreButton>& cancelButton() const { return m_cancelButton; }
    std::shared_ptr<ui::ViewController> controller() const { return m_controller.lock(); }

    // Disables the text field, slides the field away and gives the focus to the list; the text stays.
    virtual void cancel();
    virtual void textDidChange();
    virtual void updateAppearance();
    // One device pixel under the bottom edge, 10 points in from each side; empty in the classic look.
    virtual ui::Rect lineRect() const;
    // The window's field editor is editing this field's text.
    virtual bool isEditing() const;

    void textFieldDidChange(CoreTextField& field) override;
    bool textFieldShouldReturn(CoreTextField& field) override;
    void textFieldDidResignFirstResponder(CoreTextField& field) override;

    bool cancelOperation(ui::Responder* sender) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void faceDidChange() override;
    void setFrame(ui::Rect frame) override;
    void setSublayerTransform3D(const ui::Transform3D& transform) override;
    bool usesViewAsBackingView() const override { return true; }
    void viewDidMoveToWindow() override;

    static const ui::Action cancelAction; // "cancel:", the clear button's

private:
    void build();
    std::string trimmedText() const;
    // Hands the focus to the controller, which passes it to the list.
    void focusController();

    std::shared_ptr<TextField> m_textField;
    std::shared_ptr<CoreKitView> m_textBackground = CoreKitView::create(ui::Rect(20, 0, 60, 28));
    std::shared_ptr<CoreKitView> m_clearView;
    std::shared_ptr<CoreBackgroundView> m_backgroundView;
    std::shared_ptr<CoreKitView> m_lineView = CoreKitView::create();
    void hideInController();

    std::weak_ptr<ui::ViewController> m_controller;
    std::shared_ptr<CoreButton> m_cancelButton = CoreButton::create();
};

} // namespace tarvel::corekit::tables
