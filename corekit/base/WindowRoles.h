#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corekit/base/Roles.h"

namespace tarvel::ui {
class View;
class ViewController;
} // namespace tarvel::ui

namespace tarvel::corekit::roles {

// What the toolkit's windows ask of classes that come later (text fields, web views, the column navigation, forms,
// scroll controllers). Found by cross-cast, as the roles of Roles.h. Thread: main.

// A text field, told on the next main-loop turn that the focus entered or left its editor.
class TextField : public virtual Role {
public:
    virtual void textFieldDidBecomeFirstResponder() = 0;
    virtual void textFieldDidResignFirstResponder() = 0;
};

// The editor that holds the focus while a text field is edited, linked straight to that field.
class FieldEditor : public virtual Role {
public:
    virtual std::shared_ptr<TextField> editedTextField() const = 0;
};

// A web view: never given the focus while focus requests are queued, and a drag over one is probably a selection.
class WebView : public virtual Role {};

// A column controller: links its key views after previous and answers its last one (previous when it has none).
class KeyViewLoopColumn : public virtual Role {
public:
    virtual std::shared_ptr<ui::View> recalculateKeyViewLoopWithPreviousView(std::shared_ptr<ui::View> previous) = 0;
};

// The column navigation controller.
class NavigationViewController : public virtual Role {
public:
    // The columns its layout shows now, left to right.
    virtual std::vector<std::shared_ptr<ui::ViewController>> visibleViewControllers() const = 0;
    // The column that takes Escape in an overlay; none when nothing is pinned.
    virtual std::shared_ptr<ui::ViewController> pinnedViewController() const = 0;
    // The title its bars show (the front column's), which names a sheet for a screen reader; empty when none.
    virtual std::string shownTitle() const { return {}; }
};

// A form, which Escape in an overlay cancels (its cancelOperation) and Return submits.
class FormViewController : public virtual Role {
public:
    // Presses the default button (the submit button, else a sheet's confirming one); false when there is none.
    virtual bool pressDefaultButton() { return false; }
};

// A controller around one scroll view.
class ScrollViewController : public virtual Role {
public:
    // The height of the scroll view's content, which a sheet's card takes.
    virtual double scrollContentHeight() = 0;
    // The content's entrance when the controller is presented (its view loaded first).
    virtual void animateContentAppearance() = 0;
};

} // namespace tarvel::corekit::roles
