/*
 * Builds the filter bar above a list and turns what happens in its text box into calls on the
 * list's controller. Edits travel from the inner text field through the delegate callback to the
 * controller as trimmed text. The clear button, the cancel action, Return on blanks and leaving
 * the box empty all end in hideInController, which works out from the controller's type how to
 * slide the bar away. The controller is held weakly, so each path locks it first and skips the
 * controller's part once it is gone.
 */
#include "corekit/tables/CoreTableView_SearchField.h"

#include <cmath>

#include "corekit/base/BackingScale.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Shape.h"
#include "corekit/tables/CoreTableViewController.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {

namespace {

using Autoresizing = ui::View::Autoresizing;

// The clear button's small cross, in the bar's button colour for its state.
void drawCross(CoreButton& button, ui::GraphicsContext& context, ui::Rect rect) {
    const auto colors = button.face()->navigationBar.button;
    // The first match wins: a disabled button keeps the disabled colour even while highlighted or
    // selected.
    const ui::Color color = !button.isEnabled()      ? colors.disabled
                            : button.isHighlighted() ? colors.highlighted
                            : button.isSelected()    ? colors.selected
                                                     : colors.normal;
    const ui::Rect square = Shape::dotRect(rect, rect.height());
    // 0.7071 is half the square root of two, so each arm reaches half the square's width from the
    // centre. A square 10 wide gives 5 * 0.7071 = 3.54 along x and y, and a tip 5 away from the
    // middle.
    const double d = pixelSnapped(square.width() * 0.5) * 0.7071067811865476;
    const double x = square.midX(), y = square.midY();
    ui::Path path;
    path.moveTo({x - d, y - d});
    path.lineTo({x + d, y + d});
    path.moveTo({x - d, y + d});
    path.lineTo({x + d, y - d});
    // Save and restore keep the colour and line width from leaking into later drawing.
    context.save();
    context.setStrokeColor(color);
    context.setLineWidth(2);
    context.strokePath(path);
    context.restore();
}

} // namespace

const ui::Action CoreTableView::SearchField::cancelAction{"cancel:"};

std::shared_ptr<CoreTableView::SearchField::TextField> CoreTableView::SearchField::TextField::create(ui::Rect frame) {
    auto field = std::make_shared<TextField>(frame);
    field->makeTextField();
    return field;
}

// build has to follow make_shared because it calls shared_from_this, which throws while no
// shared_ptr owns the object. Calling the constructor alone leaves the text field, clear view and
// background view null.
std::shared_ptr<CoreTableView::SearchField>
CoreTableView::SearchField::create(const std::shared_ptr<ui::ViewController>& controller) {
    auto field = std::make_shared<SearchField>(controller);
    field->build();
    return field;
}

// The size is only a starting frame, but build lays the subviews out against it and the
// autoresizing masks stretch them from there.
CoreTableView::SearchField::SearchField(const std::shared_ptr<ui::ViewController>& controller)
    : CoreKitView(ui::Rect(0, 0, 100, 41)), m_controller(controller) {
}

void CoreTableView::SearchField::build() {
    const ui::Rect b = bounds();
    if (const auto& l = layer())
        l->setMasksToBounds(false); // the hairline hangs below the bottom edge

    m_clearView = CoreKitView::create(b);
    m_clearView->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    m_clearView->setBackgroundColor(ui::Color::grey(0, 0));
    if (const auto& l = m_clearView->layer())
        l->setMasksToBounds(true);
    m_backgroundView = CoreBackgroundView::create(b);
    m_backgroundView->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);

    // The box starts at x 20 and is 60 wide in a bar of 100, which leaves 20 on both sides. Only
    // its width stretches, so a bar of 300 gets a box of 260.
    m_textBackground->setAutoresizingMask(Autoresizing::widthSizable);
    if (const auto& l = m_textBackground->layer()) {
        l->setCornerCurve(ui::Layer::CornerCurve::continuous);
        l->setCornerRadius(9.24);
    }

    const ui::Rect tb = m_textBackground->bounds();
    // A square as high as the box, at its right end: a 60 by 28 box puts it at x 32. The flexible
    // left margin holds it there as the box widens.
    m_cancelButton->setFrame(ui::Rect(tb.width() - tb.height(), 0, tb.height(), tb.height()));
    m_cancelButton->setAutoresizingMask(Autoresizing::minXMargin);
    m_cancelButton->setShowsHoverState(true);
    m_cancelButton->configureHoverLayer = [](CoreButton& button, CoreLayer& hover) {
        // An inset of 3 on each side turns 28 into 22, and the radius (28 - 6) * 0.5 = 11 is half
        // of that, so the hover shape is a circle.
        const ui::Rect r = button.bounds().insetBy(3, 3);
        hover.setFrame(r);
        hover.setCornerRadius((button.bounds().width() - 6) * 0.5);
    };
    // The click comes back through performAction, which compares it with this same action and
    // calls cancel.
    m_cancelButton->addTarget(shared_from_this(), cancelAction, CoreControl::Event::touchUpInside);
    m_cancelButton->setDrawingHandler(drawCross);
    m_cancelButton->setAccessibilityName(platform::localizedString("Clear")); // drawn as a cross, named as it acts
    m_textBackground->addSubview(m_cancelButton);

    // Starts 10 in and stops where the button begins: 60 - (28 + 10) = 22 wide, from 10 to 32, so
    // text never runs under the cross.
    m_textField = TextField::create(
        ui::Rect(tb.minX() + 10, tb.minY(), tb.width() - (m_cancelButton->frame().width() + 10), tb.height()));
    m_textField->setAutoresizingMask(Autoresizing::widthSizable);
    m_textField->setFont(fonts::systemFont(13, ui::FontWeight::regular, false));
    m_textField->setPlaceholderString(platform::localizedString("Filter"));
    m_textField->setDelegate(std::static_pointer_cast<SearchField>(shared_from_this()));
    m_textBackground->addSubview(m_textField);

    // Added from back to front: the box and the hairline must come after the background or it
    // would cover them.
    addSubview(m_clearView);
    addSubview(m_backgroundView);
    addSubview(m_textBackground);
    addSubview(m_lineView);
    m_lineView->setFrame(lineRect());
    updateAppearance();
}

std::string CoreTableView::SearchField::trimmedText() const {
    return std::string(platform::TextScanner::trimmingWhitespace(m_textField->stringValue()));
}

// Does nothing when the controller is gone or the bar is in no window.
void CoreTableView::SearchField::focusController() {
    const auto c = controller();
    const auto w = window();
    if (c && w)
        w->queueWithFirstResponder(c);
}

void CoreTableView::SearchField::hideInController() {
    const auto c = controller();
    // The host interface is tried first, so a table controller that also implements it gets
    // hideSearchField and not hideHeaderView. A controller that is gone gives null in both casts,
    // and nothing is hidden.
    if (auto* host = dynamic_cast<CoreTableViewSearchFieldHost*>(c.get()))
        host->hideSearchField(true);
    else if (auto* table = dynamic_cast<CoreTableViewController*>(c.get()))
        table->hideHeaderView(true);
}

void CoreTableView::SearchField::cancel() {
    // Disabled before the slide starts, so a focus request still queued by viewDidMoveToWindow
    // finds the field disabled and leaves the focus alone.
    m_textField->setEnabled(false);
    hideInController();
    focusController();
}

void CoreTableView::SearchField::textDidChange() {
    const auto c = controller();
    // A controller without this interface is passed over silently. Texts are not compared with the
    // last one sent: going from "ab" to "ab " reports "ab" again.
    if (auto* delegate = dynamic_cast<CoreTableViewSearchFieldDelegate*>(c.get()))
        delegate->searchFieldDidChange(trimmedText());
}

void CoreTableView::SearchField::updateAppearance() {
    const auto f = face();
    const ui::Color title = f->navigationBar.title;
    m_textField->setTextColor(title);
    // The box is tinted with a tenth of the title's opacity: a title alpha of 0.8 gives 0.08.
    m_textBackground->setBackgroundColor(title.withAlpha(title.alpha() * 0.1));
    const auto& background = f->navigationBar.background;
    const bool translucent =
        background.material == CoreFace::Material::sidebar || background.material == CoreFace::Material::selection;
    // For these two materials the background view gets an empty value in place of the face's
    // background.
    m_backgroundView->setBackground(translucent ? std::any() : std::any(background));
    m_lineView->setBackgroundColor(f->header.separator);
}

ui::Rect CoreTableView::SearchField::lineRect() const {
    return headerLineRect(*this);
}

bool CoreTableView::SearchField::isEditing() const {
    const auto w = window();
    if (!w)
        return false;
    // While a text field is edited, the first responder is the window's field editor and not the
    // field, so the test goes through the editor to the field it serves.
    const auto editor = std::dynamic_pointer_cast<roles::FieldEditor>(w->firstResponder());
    return editor && editor->editedTextField() == std::static_pointer_cast<roles::TextField>(m_textField);
}

void CoreTableView::SearchField::textFieldDidChange(CoreTextField&) {
    textDidChange();
}

bool CoreTableView::SearchField::textFieldShouldReturn(CoreTextField&) {
    // Blanks such as "  " trim to nothing and close the bar; " ab " keeps it open with its filter
    // and only moves the focus.
    if (trimmedText().empty())
        cancel();
    else
        focusController();
    return true;
}

void CoreTableView::SearchField::textFieldDidResignFirstResponder(CoreTextField&) {
    if (!trimmedText().empty())
        return;
    // Hides without calling focusController, because the focus is already on its way elsewhere and
    // must not be pulled to the list.
    hideInController();
}

bool CoreTableView::SearchField::cancelOperation(ui::Responder*) {
    cancel();
    return true;
}

bool CoreTableView::SearchField::performAction(ui::Action action, ui::Responder* sender) {
    if (action == cancelAction) {
        cancel();
        return true;
    }
    if (action == ui::actions::cancelOperation)
        return cancelOperation(sender);
    return CoreKitView::performAction(action, sender);
}

void CoreTableView::SearchField::faceDidChange() {
    CoreKitView::faceDidChange();
    updateAppearance();
}

void CoreTableView::SearchField::setFrame(ui::Rect frame) {
    CoreKitView::setFrame(frame);
    // The hairline has no autoresizing mask, so it is placed again after the base class has taken
    // the new frame.
    m_lineView->setFrame(lineRect());
}

void CoreTableView::SearchField::setSublayerTransform3D(const ui::Transform3D& transform) {
    CoreKitView::setSublayerTransform3D(transform);
    const double height = frame().height();
    // m42 is the vertical shift. At a height of 41, a shift of 20.5 either way gives an alpha of
    // 0.5 and a shift of 41 gives 0. The height check avoids a division by zero and leaves the
    // alpha as it was.
    if (height > 0)
        m_lineView->setAlphaValue(1 - std::abs(sublayerTransform3D().m42) / height);
}

void CoreTableView::SearchField::viewDidMoveToWindow() {
    CoreKitView::viewDidMoveToWindow();
    // Also called when the bar leaves its window, where there is nothing to focus.
    if (!window())
        return;
    std::weak_ptr<SearchField> weak = std::static_pointer_cast<SearchField>(shared_from_this());
    // The focus is taken in a later turn of the main queue. By then the bar may have been
    // destroyed, cancelled or taken out of the window, so all three are checked again; the weak
    // pointer keeps the queued block from prolonging its life.
    platform::MainQueue::async([weak] {
        const auto field = weak.lock();
        if (!field || !field->m_textField->isEnabled())
            return;
        if (const auto w = field->m_textField->window())
            w->makeFirstResponder(field->m_textField->nsTextField());
    });
}

} // namespace tarvel::corekit::tables
