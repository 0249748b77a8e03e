#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corekit/base/CoreKitView.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/controls/ShortcutRecorderTarget.h"
#include "platform/ui/Menu.h"

namespace tarvel::forms {

class CoreShortcutControl;

// Told about a recorder's editing; the control never saves, its delegate does.
class CoreShortcutControlDelegate {
public:
    virtual void shortcutControlDidBeginEditing(CoreShortcutControl& control) = 0;
    // The shortcut's key and modifiers were replaced by a recording, or cleared.
    virtual void shortcutControlDidChange(CoreShortcutControl& control) = 0;
    // Editing ended without a change: Return, Escape, a refused combination, the focus gone.
    virtual void shortcutControlDidEndEditing(CoreShortcutControl& control) = 0;

protected:
    ~CoreShortcutControlDelegate() = default;
};

// Records a new key combination for one shortcut: it shows the combination (or "No shortcut"), takes the keyboard
// while editing and records the next acceptable press. Digits and space beep; so do the bound keys (arrows, Tab, the
// page keys) other than Return and Escape, which end editing, and Delete, which clears the shortcut. A combination
// that a menu item or a sharing service's shortcut already uses is refused with an alert naming its owner. The
// application hands it every key press while it is first responder, menu key equivalents included. Thread: main.
class CoreShortcutControl final : public corekit::CoreKitView, public corekit::ShortcutRecorderTarget {
public:
    static std::shared_ptr<CoreShortcutControl> create(std::shared_ptr<corekit::CoreShortcut> shortcut);
    explicit CoreShortcutControl(std::shared_ptr<corekit::CoreShortcut> shortcut);

    const std::shared_ptr<corekit::CoreShortcut>& shortcut() const { return m_shortcut; }
    bool isEditing() const { return m_isEditing; }
    bool isRecordingShortcut() const override { return m_isEditing; }
    std::weak_ptr<CoreShortcutControlDelegate> delegate;

    void beginEditing();
    void endEditing();
    void clear();
    // True, with the alert scheduled after the current event, when the combination is taken.
    bool isUsed(std::uint64_t modifierFlags, std::string_view keyEquivalent);
    // The combination's symbols and key, or "No shortcut".
    std::string displayText() const;

    // The application's main menu, which the shell installs; the conflict test finds nothing without one.
    static void setMainMenuLookup(std::function<std::shared_ptr<ui::Menu>()> lookup);

    bool acceptsFirstResponder() const override { return true; }
    bool canBecomeKeyView() const override { return true; }
    bool resignFirstResponder() override;
    void keyDown(const ui::Event& event) override;
    bool insertNewline(ui::Responder* sender) override;
    bool cancelOperation(ui::Responder* sender) override;
    bool deleteBackward(ui::Responder* sender) override;
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    void interpretKeyEvent(const ui::Event& event);
    void beep(const ui::Event& event);
    void resignFocus();
    // The key and modifiers in that order (each tells the shortcut's menu item), then editing is over and changed.
    void store(std::string key, std::uint64_t flags);
    std::shared_ptr<CoreShortcutControlDelegate> liveDelegate() const { return delegate.lock(); }

    std::shared_ptr<corekit::CoreShortcut> m_shortcut;
    bool m_isEditing = false;
    bool m_ignoreEvent = false; // per key press: the press is not to be recorded
    bool m_resigning = false;   // inside resignFirstResponder, which must not resign again
};

} // namespace tarvel::forms
