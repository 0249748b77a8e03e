#pragma once

#include <limits>
#include <memory>

namespace tarvel::ui {
class View;
}

namespace tarvel::corekit {
class CoreFace;
}

namespace tarvel::corekit::roles {

// What the toolkit's base asks of classes that come later (controls, rows, bars, scroll and table views, forms).
// Each later class derives from its role beside its view base; lookups here find it by cross-cast, so nothing in
// this folder includes the folders above. Thread: main.

class Role {
public:
    virtual ~Role() = default;
};

// A responder that may hold a face of its own (the toolkit's base view and base view controller): its face is the
// one it holds, else what its own lookup finds, never empty.
class FaceHolder : public virtual Role {
public:
    virtual std::shared_ptr<CoreFace> face() const = 0;
};

// A control's state bits: highlighted 1, disabled 2, selected 4.
class Control : public virtual Role {
public:
    static constexpr unsigned highlighted = 1;
    static constexpr unsigned disabled = 2;
    static constexpr unsigned selected = 4;
    virtual unsigned state() const = 0;
};

// A button: the height in which its icon is drawn (inside a bar, the bar's item height).
class Button : public virtual Control {
public:
    virtual double drawingHeight() const = 0;
};

// A list row, whose flags choose the colours of the controls inside it.
class TableViewCell : public virtual Role {
public:
    virtual bool isHighlighted() const = 0;
    virtual bool isSelected() const = 0;
};

class TableView : public virtual Role {};
class ScrollView : public virtual Role {
public:
    virtual bool isTracking() const { return false; } // a wheel or trackpad gesture is in progress
};
class FormView : public virtual Role {
public:
    // Forced or preferred: the rounded form, whose rows' buttons keep a narrow side inset.
    virtual bool usesRoundedStyle() const { return false; }
};
// A form's row, which hosts one control.
class FormCell : public virtual Role {};
// The per-column segment view inside a bar.
class BarView : public virtual Role {
public:
    // The separator line between the bar and the content; none for a segment that draws no line.
    virtual std::shared_ptr<ui::View> line() const { return nullptr; }
};
// The bar container; its two kinds take their own colours.
class Bar : public virtual Role {
public:
    // The height of the bar's items, which limits a button's code-drawn icon; no limit of its own by default.
    virtual double itemHeight() const { return std::numeric_limits<double>::infinity(); }
};
class NavigationBar : public virtual Bar {};
class Toolbar : public virtual Bar {};

// A list's section header or footer view (itself a background view): it shows the sidebar material through a clear
// view rather than an effect view of its own.
class TableHeaderFooterView : public virtual Role {};
// The view the navigation controller puts around each column's view: a background view inside one puts its effect
// view into it, at the back.
class NavigationWrapper : public virtual Role {};
// The main window's three-column controller, the target of ancestorRootViewController.
class RootViewController : public virtual Role {};
// An item of a navigation bar or toolbar, as the bar-item factory hands it out.
class BarItem : public virtual Role {};

} // namespace tarvel::corekit::roles
