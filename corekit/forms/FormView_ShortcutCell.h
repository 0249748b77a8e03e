#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreButton.h"
#include "corekit/forms/CoreShortcutControl.h"
#include "corekit/forms/FormView_ValueCell.h"

namespace tarvel::forms {

// A row that shows one keyboard shortcut and records a new combination for it: the title on the leading side, the
// recorder at the trailing end of the control area and an invisible button over the whole row, so a click anywhere
// starts recording. The row copies nothing: the recorder changes the shared shortcut (and its menu item) in place, and
// the row's value is that shortcut. While it records, the title shows the accent colour. Thread: main.
class FormView::ShortcutCell final : public FormView::ValueCell, public CoreShortcutControlDelegate {
public:
    using ChangeHandler = std::function<void(ShortcutCell&)>;
    static const ui::Action beginEditingAction; // "beginEditing:", the button's touch-up-inside

    // No title: the shortcut's own.
    ShortcutCell(std::string key, std::shared_ptr<corekit::CoreShortcut> shortcut, std::optional<std::string> title,
                 ChangeHandler changeHandler = nullptr);

    const std::shared_ptr<corekit::CoreButton>& button() const { return m_button; }
    const std::shared_ptr<CoreShortcutControl>& shortcutControl() const { return m_shortcutControl; }
    const std::shared_ptr<corekit::CoreShortcut>& shortcut() const { return m_shortcutControl->shortcut(); }

    std::shared_ptr<ui::View> controlView() const override { return m_shortcutControl; }
    std::optional<FormValue> value() const override { return FormValue(shortcut()); }
    void beginEditing();
    void layoutContent() override;
    void faceDidChange() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    // The hover overlay shows even on a disabled row: the shortcut can still be looked at and recorded.
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void finishInit() override;

    void shortcutControlDidBeginEditing(CoreShortcutControl& control) override;
    void shortcutControlDidChange(CoreShortcutControl& control) override;
    void shortcutControlDidEndEditing(CoreShortcutControl& control) override;

protected:
    void invokeChangeHandler() override;

private:
    void restoreTitleColor();

    std::shared_ptr<corekit::CoreButton> m_button;
    std::shared_ptr<CoreShortcutControl> m_shortcutControl;
    std::shared_ptr<ui::TrackingArea> m_tracking;
    ChangeHandler m_changeHandler;
};

} // namespace tarvel::forms
