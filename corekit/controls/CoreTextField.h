#pragma once

#include <any>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/Fonts.h"
#include "corekit/base/TextAlignment.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/controls/CoreControl.h"
#include "platform/ui/Color.h"
#include "platform/ui/gtk/HostedView.h"

typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _GtkText GtkText;

namespace tarvel::corekit {

class CoreTextField;

enum class CoreTextFieldViewMode { never = 0, whileEditing = 1, unlessEditing = 2, always = 3 };
std::optional<CoreTextFieldViewMode> coreTextFieldViewModeFromRaw(int raw);

// A range of the field's text in UTF-16 units, as the toolkit counts text everywhere.
struct CoreTextFieldRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const CoreTextFieldRange&) const = default;
};

// What a text field asks and tells; every message is optional, and the defaults answer yes. Thread: main.
class CoreTextFieldDelegate {
public:
    virtual ~CoreTextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(CoreTextField& /*field*/) { return true; }
    virtual void textFieldDidBeginEditing(CoreTextField& /*field*/) {}
    virtual bool textFieldShouldEndEditing(CoreTextField& /*field*/) { return true; }
    virtual void textFieldDidEndEditing(CoreTextField& /*field*/) {}
    // An insertion is an empty range at the caret; a deletion has an empty replacement.
    virtual bool textFieldShouldChangeCharactersIn(CoreTextField& /*field*/, CoreTextFieldRange /*range*/,
                                                   const std::string& /*replacement*/) {
        return true;
    }
    virtual void textFieldDidChange(CoreTextField& /*field*/) {}
    virtual bool textFieldShouldClear(CoreTextField& /*field*/) { return true; } // never sent: there is no clear button
    // Return was pressed: may the field send editingDidEndOnExit.
    virtual bool textFieldShouldReturn(CoreTextField& /*field*/) { return true; }
    virtual void textFieldDidBecomeFirstResponder(CoreTextField& /*field*/) {}
    virtual void textFieldDidResignFirstResponder(CoreTextField& /*field*/) {}
};

// The single-line text entry: a control holding one native GtkText (plain, or secure with its text never shown), so
// input methods, selection, the clipboard and accessibility are the desktop's own. The inner field is the window's
// field editor while the field is edited: GTK's focus is on the GtkText exactly while the inner field is first
// responder, and the inner field links straight to this control for the window's focus reports. Editing begins and
// ends with the inner field's first-responder status; GTK's edits are offered to the delegate before they happen.
// Keys the GtkText leaves over stop at the inner field, except Return, Escape and Tab, which go up the chain.
// Thread: main.
class CoreTextField : public CoreControl, public roles::TextField {
public:
    class CoreNSTextField;
    class CoreNSSecureTextField;

    struct Inset {
        double left = 0, right = 0;
    };

    static std::shared_ptr<CoreTextField> create(ui::Rect frame = {});
    explicit CoreTextField(ui::Rect frame = {});
    ~CoreTextField() override;

    const std::shared_ptr<CoreNSTextField>& nsTextField() const { return m_nsTextField; }
    std::shared_ptr<CoreTextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<CoreTextFieldDelegate>& delegate) { m_delegate = delegate; }

    Inset inset() const { return m_inset; }
    void setInset(Inset inset);
    bool isSecureTextEntry() const { return m_isSecureTextEntry; }
    // A new value rebuilds the inner field, keeping the text, the placeholder and the focus.
    void setSecureTextEntry(bool secure);
    std::string stringValue() const;
    void setStringValue(const std::string& text); // tells the delegate nothing
    std::string placeholderString() const;
    void setPlaceholderString(const std::string& placeholder);
    const fonts::FontRef& font() const { return m_font; }
    void setFont(fonts::FontRef font);
    // None: the face's title colour.
    const std::optional<ui::Color>& textColor() const { return m_textColor; }
    void setTextColor(std::optional<ui::Color> color);
    // Left, centred or right; carried into a rebuilt inner field.
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style) { m_borderStyle = style; } // kept; the field draws no bezel
    void setEnabled(bool enabled) override;

    // Carried with their defaults; nothing draws or acts on them.
    std::map<std::string, std::any> defaultTextAttributes;
    bool clearsOnBeginEditing = false;
    CoreTextFieldViewMode clearButtonMode = CoreTextFieldViewMode::never;
    std::shared_ptr<ui::View> leftView;
    CoreTextFieldViewMode leftViewMode = CoreTextFieldViewMode::never;
    std::shared_ptr<ui::View> rightView;
    CoreTextFieldViewMode rightViewMode = CoreTextFieldViewMode::never;

    // Return ended editing: unless the delegate declines, sends editingDidEndOnExit; true when it was sent.
    bool submit();
    void textFieldDidBecomeFirstResponder() override;
    void textFieldDidResignFirstResponder() override;

    void layout() override;
    void resizeSubviewsWithOldSize(ui::Size oldSize) override;
    void faceDidChange() override;
    void viewDidMoveToWindow() override;

protected:
    // Builds the inner field of the current kind at the bounds and adds it; the caller removes an old one.
    virtual void makeTextField();

private:
    friend class CoreNSTextField;
    void applyStyle();
    // True while this control changes the text itself, so the delegate hears nothing of it.
    bool isChangingText() const { return m_changingText > 0; }
    bool isReplacingField() const { return m_replacingField; }

    std::shared_ptr<CoreNSTextField> m_nsTextField;
    std::weak_ptr<CoreTextFieldDelegate> m_delegate;
    Inset m_inset;
    bool m_isSecureTextEntry = false;
    int m_borderStyle = 0;
    TextAlignment m_textAlignment = TextAlignment::left;
    fonts::FontRef m_font;
    std::optional<ui::Color> m_textColor;
    GtkCssProvider* m_cssProvider = nullptr; // one reference, shared by the inner fields this control makes
    int m_changingText = 0;
    bool m_replacingField = false;
};

// The inner field, an entry over a GtkText: the field editor of its control while it is first responder.
class CoreTextField::CoreNSTextField : public ui::HostedView, public roles::FieldEditor {
public:
    CoreNSTextField(const std::shared_ptr<CoreTextField>& owner, ui::Rect frame);
    ~CoreNSTextField() override;

    // The GtkText inside the entry: it edits, draws and holds GTK's focus.
    GtkText* text() const;

    std::shared_ptr<CoreTextField> owner() const { return m_owner.lock(); }
    std::shared_ptr<roles::TextField> editedTextField() const override { return owner(); }
    std::string stringValue() const;
    bool isSecure() const;

    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const ui::Event& event) override;
    // On the bus the entry is the text box (a secure one the password text), its value read and edited through
    // the bus's text; it is named by its control (a form row's title), else by its placeholder.
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::textField; }
    std::string accessibilityName() const override;
    unsigned accessibilityStates() const override;
    // Return reaches the chain after the field submitted; at its end it is taken, not beeped at.
    bool insertNewline(ui::Responder* /*sender*/) override { return true; }

protected:
    CoreNSTextField(const std::shared_ptr<CoreTextField>& owner, ui::Rect frame, GtkWidget* entry);

private:
    struct Signals;
    std::weak_ptr<CoreTextField> m_owner;
};

class CoreTextField::CoreNSSecureTextField final : public CoreTextField::CoreNSTextField {
public:
    CoreNSSecureTextField(const std::shared_ptr<CoreTextField>& owner, ui::Rect frame);
};

} // namespace tarvel::corekit
