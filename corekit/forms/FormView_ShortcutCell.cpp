#include "corekit/forms/FormView_ShortcutCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "platform/ui/Window.h"

namespace tarvel::forms {
namespace {

constexpr unsigned kShortcutCellNormal = 0;
constexpr double kRecorderWidth = 140;

// The invisible button over the row is what a screen reader finds and presses, so it reads as the row: the title the
// recorder was named by and the combination it shows, current after a recording or a reset.
class RowButton final : public corekit::CoreButton {
public:
    std::weak_ptr<CoreShortcutControl> recorder;

    std::string accessibilityName() const override {
        const auto control = recorder.lock();
        if (!control)
            return CoreButton::accessibilityName();
        const std::string title = control->accessibilityName();
        return title.empty() ? control->displayText() : title + ", " + control->displayText();
    }
};

} // namespace

const ui::Action FormView::ShortcutCell::beginEditingAction{"beginEditing:"};

FormView::ShortcutCell::ShortcutCell(std::string key, std::shared_ptr<corekit::CoreShortcut> shortcut,
                                     std::optional<std::string> title, ChangeHandler changeHandler)
    : ValueCell(Size::regular, std::move(key), title ? std::move(title) : std::optional<std::string>(shortcut->title()),
                FormValue(shortcut)),
      m_button(std::make_shared<RowButton>()), m_shortcutControl(CoreShortcutControl::create(std::move(shortcut))),
      m_changeHandler(std::move(changeHandler)) {
    std::static_pointer_cast<RowButton>(m_button)->recorder = m_shortcutControl;
}

void FormView::ShortcutCell::finishInit() {
    ValueCell::finishInit();
    auto self = std::static_pointer_cast<ShortcutCell>(shared_from_this());
    m_shortcutControl->delegate = std::static_pointer_cast<CoreShortcutControlDelegate>(self);
    addSubview(m_shortcutControl);
    addSubview(m_button); // above the recorder, which so gets keys but never clicks
    m_button->addTarget(self, beginEditingAction, corekit::CoreControl::Event::touchUpInside);
    faceDidChange();
    layoutRow();
}

void FormView::ShortcutCell::beginEditing() {
    m_shortcutControl->beginEditing(); // takes the focus, tells this row, redraws
}

bool FormView::ShortcutCell::performAction(ui::Action action, ui::Responder* sender) {
    if (action != beginEditingAction)
        return ValueCell::performAction(action, sender);
    beginEditing();
    return true;
}

void FormView::ShortcutCell::layoutContent() {
    // The control area after the title column, of which the recorder takes a column of its own at the trailing edge,
    // so the combinations line up whatever the titles' widths.
    const ui::Rect b = bounds();
    const double inset = contentInset();
    const double area = std::max(0.0, b.width() - 2 * inset - labelWidth());
    // The column grows with the text size, so that what it shows ("No Shortcut", longer in other languages) fits at a
    // large size as it does at the default one.
    const auto& font = labelView()->font();
    const double scale = font ? std::max(1.0, font->pointSize() / corekit::ContentSize::forCategory(2).body) : 1.0;
    const double width = std::min(area, std::round(kRecorderWidth * scale));
    if (m_shortcutControl)
        m_shortcutControl->setFrame(ui::Rect(b.maxX() - inset - width, b.minY(), width, b.height()));
    if (m_button)
        m_button->setFrame(b);
}

void FormView::ShortcutCell::faceDidChange() {
    ValueCell::faceDidChange(); // the normal title colour, even while recording
    if (m_button)
        m_button->setBackgroundColor(face()->form.cell.overlayActive, corekit::CoreControl::State::highlighted);
}

void FormView::ShortcutCell::updateTrackingAreas() {
    ValueCell::updateTrackingAreas();
    if (m_button->backgroundColor(kShortcutCellNormal)) {
        m_button->setBackgroundColor(std::nullopt,
                                     kShortcutCellNormal); // a row moved under a still pointer loses its hover
        m_button->setNeedsDisplay();
    }
    if (m_tracking)
        removeTrackingArea(m_tracking.get());
    m_tracking = std::make_shared<ui::TrackingArea>();
    m_tracking->rect = bounds();
    m_tracking->options = ui::TrackingArea::mouseEnteredAndExited | ui::TrackingArea::activeAlways;
    m_tracking->owner = weak_from_this();
    addTrackingArea(m_tracking);
}

void FormView::ShortcutCell::mouseEntered(const ui::Event& /*event*/) {
    m_button->setBackgroundColor(face()->form.cell.overlayHover, kShortcutCellNormal);
    m_button->setNeedsDisplay();
}

void FormView::ShortcutCell::mouseExited(const ui::Event& /*event*/) {
    m_button->setBackgroundColor(std::nullopt, kShortcutCellNormal);
    m_button->setNeedsDisplay();
}

void FormView::ShortcutCell::shortcutControlDidBeginEditing(CoreShortcutControl& /*control*/) {
    labelView()->setTextColor(corekit::CoreButton::accentColor());
}

void FormView::ShortcutCell::shortcutControlDidChange(CoreShortcutControl& /*control*/) {
    reportChange();
    restoreTitleColor();
}

void FormView::ShortcutCell::shortcutControlDidEndEditing(CoreShortcutControl& /*control*/) {
    restoreTitleColor();
}

void FormView::ShortcutCell::restoreTitleColor() {
    labelView()->setTextColor(face()->cell.title.normal); // redraws only on a new colour
}

void FormView::ShortcutCell::invokeChangeHandler() {
    if (m_changeHandler)
        m_changeHandler(*this);
}

} // namespace tarvel::forms
