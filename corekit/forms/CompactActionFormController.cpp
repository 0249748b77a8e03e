/*
 * Runs a question as a single row of two buttons. A button press, Escape and Return all end in
 * answerCancel or answerConfirm, which close the row and then call the handler. viewDidLoad copies
 * the titles and the image into the buttons once, so they have to be set before the view loads.
 * After that the view divides its width between the buttons at each frame change, measuring the
 * titles the buttons hold at that moment.
 */
#include "corekit/forms/CompactActionFormController.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/forms/ActionFormViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::forms {
namespace {

using State = corekit::CoreControl::State;
using Autoresizing = ui::View::Autoresizing;

constexpr unsigned kNormal = 0;
constexpr double kCancelPadding = 40;

} // namespace

const ui::Action CompactActionFormController::cancelAction{"cancel:"};
const ui::Action CompactActionFormController::confirmAction{"confirm:"};

ui::Size CompactActionFormController::preferredSize(double bodyPointSize) {
    // A body size of 13 gives 585 by 52, since three body heights are only 39; a size of 18 gives
    // 810 by 54.
    return ui::Size(std::floor(bodyPointSize * 45), std::max(kMinHeight, std::round(bodyPointSize * 3)));
}

ui::Size CompactActionFormController::preferredContentSize() {
    return preferredSize(corekit::fonts::preferredFont("body")->pointSize());
}

std::shared_ptr<CompactActionFormController::View> CompactActionFormController::compactView() {
    // Null when the view is of another class. viewDidLoad uses the result without a test, so an
    // override of loadView must still set a View.
    return std::dynamic_pointer_cast<View>(view());
}

void CompactActionFormController::loadView() {
    // Only a starting frame, enough for viewDidLoad to place the buttons in.
    setView(View::create(ui::Rect(0, 0, 320, kMinHeight)));
}

void CompactActionFormController::viewDidLoad() {
    CoreKitViewController::viewDidLoad();
    auto row = compactView();
    auto& confirm = *row->buttonConfirm();
    auto& cancelButton = *row->buttonCancel();
    confirm.isDefaultButton = true;
    confirm.isDestructive = true;
    cancelButton.isCancelButton = true;

    const auto face = row->face();
    for (auto* button : {&confirm, &cancelButton}) {
        button->setTitleFont(corekit::fonts::buttonTitle());
        button->setTitleColor(face->cell.button.normal.normal, kNormal);
        button->setTitleColor(face->cell.button.normal.highlighted, State::highlighted);
    }
    cancelButton.setBackgroundColor(face->form.cell.overlayActive, State::highlighted);

    // The first layout gives the cancel button its text and some padding; every later frame change splits the row
    // by both texts.
    const ui::Rect b = row->bounds();
    // Measured from the string, as the button has no title yet. A text 41.3 wide gives 42 + 40 =
    // 82, which leaves the confirm button 238 of a 320 wide row.
    const double cancelWidth =
        std::ceil(ui::TextLayout(cancel, *corekit::fonts::buttonTitle()).widestLineWidth()) + kCancelPadding;
    cancelButton.setFrame(ui::Rect(b.minX(), b.minY(), cancelWidth, b.height()));
    cancelButton.setAutoresizingMask(Autoresizing::heightSizable);
    confirm.setFrame(ui::Rect(cancelWidth, b.minY(), b.width() - cancelWidth, b.height()));
    confirm.setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    row->addSubview(row->buttonCancel());
    row->addSubview(row->buttonConfirm());

    confirm.setTitle(ok, kNormal);
    cancelButton.setTitle(cancel, kNormal);
    const auto self = shared_from_this();
    // Both buttons send their action to this controller, where performAction tells them apart by
    // the action alone.
    cancelButton.addTarget(self, cancelAction, corekit::CoreControl::Event::touchUpInside);
    confirm.addTarget(self, confirmAction, corekit::CoreControl::Event::touchUpInside);
    if (image)
        confirm.setPrefix(image);
}

bool CompactActionFormController::performAction(ui::Action action, ui::Responder* sender) {
    // Other actions go on to the base class, whose result then says whether they were handled.
    if (action == cancelAction)
        answerCancel();
    else if (action == confirmAction)
        answerConfirm();
    else
        return CoreKitViewController::performAction(action, sender);
    return true;
}

bool CompactActionFormController::cancelOperation(ui::Responder* /*sender*/) {
    answerCancel();
    return true;
}

bool CompactActionFormController::insertNewline(ui::Responder* /*sender*/) {
    answerConfirm();
    return true;
}

void CompactActionFormController::close() {
    corekit::dismissFromPresenter(*this); // its panel closes, else its presenter dismisses it
}

void CompactActionFormController::answerCancel() {
    // The row is dismissed before the handler runs, so a handler may present something of its own.
    // The button and Escape both come through here, so an override sees either.
    close();
    if (handler)
        handler(false);
}

void CompactActionFormController::answerConfirm() {
    close();
    if (handler)
        handler(true);
}

std::shared_ptr<CompactActionFormController::View> CompactActionFormController::View::create(ui::Rect frame) {
    return std::make_shared<View>(frame);
}

CompactActionFormController::View::View(ui::Rect frame)
    : CoreBackgroundView(frame), m_buttonConfirm(corekit::CoreButton::create()),
      m_buttonCancel(corekit::CoreButton::create()) {
}

double CompactActionFormController::View::split(double width, double cancelTextWidth, double confirmTextWidth,
                                                double imageWidth) {
    // The free room is cut into four gaps, two for each button. With a width of 320, a cancel text
    // of 40, a confirm text of 60 and an image of 20, the room is 200 and a gap 50: cancel ends at
    // 140 and confirm gets 180. Texts wider than the row make the gap negative, which narrows both
    // buttons alike.
    const double gap = (width - cancelTextWidth - (confirmTextWidth + imageWidth)) * 0.25;
    return std::trunc(gap + cancelTextWidth + gap);
}

double CompactActionFormController::View::textWidth(const corekit::CoreButton& button) {
    const auto title = button.title(button.state());
    // A button without a title counts as zero wide and still gets its two gaps.
    if (!title || title->empty())
        return 0;
    const auto& font = button.titleFont() ? button.titleFont() : corekit::fonts::buttonTitle();
    return std::trunc(ui::TextLayout(*title, *font).widestLineWidth());
}

std::shared_ptr<corekit::CoreFace> CompactActionFormController::View::face() const {
    return plainActionFace();
}

void CompactActionFormController::View::faceDidChange() {
    CoreBackgroundView::faceDidChange();
    // The colour is read out of the face, so it has to be set again whenever the face changes.
    setBackground(face()->form.cell.background);
}

void CompactActionFormController::View::setFrame(ui::Rect frame) {
    // The base takes the frame first, because layoutButtons works from the bounds that follow from
    // it.
    CoreBackgroundView::setFrame(frame);
    layoutButtons();
}

void CompactActionFormController::View::layoutButtons() {
    if (!m_buttonConfirm || !m_buttonCancel)
        return;
    const ui::Rect b = bounds();
    // The image stands before the confirm title, so its width counts as part of that button's
    // content.
    const double imageWidth = m_buttonConfirm->prefix() ? m_buttonConfirm->prefix()->size().width : 0;
    const double at = split(b.width(), textWidth(*m_buttonCancel), textWidth(*m_buttonConfirm), imageWidth);
    m_buttonCancel->setFrame(ui::Rect(0, 0, at, b.height()));
    // Confirm takes whatever is left, so the fraction cut off in split leaves no strip between the
    // buttons or at the row's end.
    m_buttonConfirm->setFrame(ui::Rect(at, 0, b.width() - at, b.height()));
}

} // namespace tarvel::forms
