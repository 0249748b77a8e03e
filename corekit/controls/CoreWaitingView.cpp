/*
 * Builds a waiting panel, hidden at first, with a spinner, a centred message and a Cancel button
 * stacked in one fixed-size block. Creation goes through the factory, which lays everything out
 * once; showing sets the message and starts the spinner, and hiding stops it. Cancel only calls
 * the owner's callback: the panel stays up and spinning until the owner hides it.
 */
#include "corekit/controls/CoreWaitingView.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreSpinner.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {

namespace {

constexpr unsigned kNormal = 0; // a button's plain state
constexpr double kSpinnerSide = 38;
constexpr double kBlockWidth = 360;
constexpr double kLabelHeight = 48;
constexpr double kButtonWidth = 110;
constexpr double kButtonHeight = 30;

} // namespace

std::shared_ptr<CoreWaitingView> CoreWaitingView::create(ui::Rect frame) {
    auto view = std::make_shared<CoreWaitingView>(frame);
    // Runs after construction because it calls shared_from_this(), which needs a shared_ptr to own
    // the view already. It also creates the label and spinner that show() and hide() use without a
    // null check.
    view->build();
    return view;
}

CoreWaitingView::CoreWaitingView(ui::Rect frame) : CoreKitView(frame) {
}

CoreWaitingView::~CoreWaitingView() = default;

void CoreWaitingView::build() {
    const auto face = CoreFace::current();
    setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    if (face)
        setBackgroundColor(face->background.color);
    setAccessibilityRole(ui::AccessibilityRole::group);

    const ui::Rect frame = bounds();
    const double height = kSpinnerSide + 16 + kLabelHeight + 12 + kButtonHeight;
    // Centred across, with a third of the spare height as its y. The block is 38 + 16 + 48 + 12 +
    // 30 = 144 high, so a 600 by 444 frame puts it at x 120, y 100. A frame lower than 144 gives y
    // 0; one narrower than 360 gives a negative x, overhanging both sides equally.
    auto block =
        CoreKitView::create(ui::Rect(std::floor((frame.width() - kBlockWidth) / 2),
                                     std::floor(std::max(0.0, frame.height() - height) / 3), kBlockWidth, height));
    // All four margins flex and the size does not, so the children's fixed frames stay valid when
    // the panel is resized.
    block->setAutoresizingMask(ui::View::Autoresizing::minXMargin | ui::View::Autoresizing::maxXMargin |
                               ui::View::Autoresizing::minYMargin | ui::View::Autoresizing::maxYMargin);
    addSubview(block);
    m_spinner =
        std::make_shared<CoreSpinner>(ui::Rect((kBlockWidth - kSpinnerSide) / 2, 0, kSpinnerSide, kSpinnerSide));
    block->addSubview(m_spinner);
    m_label = CoreLabel::create(ui::Rect(0, kSpinnerSide + 16, kBlockWidth, kLabelHeight));
    m_label->setMultiLine(true);
    m_label->setTextAlignment(TextAlignment::center);
    m_label->setFont(fonts::preferredFont("body"));
    if (face)
        m_label->setTextColor(face->text);
    block->addSubview(m_label);
    m_cancelButton = CoreButton::create();
    m_cancelButton->setFrame(
        ui::Rect((kBlockWidth - kButtonWidth) / 2, m_label->frame().maxY() + 12, kButtonWidth, kButtonHeight));
    m_cancelButton->setTitle(platform::localizedString("Cancel"), kNormal);
    m_cancelButton->setTitleFont(fonts::preferredFont("body"));
    // Both button fills are tints of the title colour, black when there is no face, and the
    // pressed one is twice as opaque.
    const ui::Color ink = face ? face->title : ui::Color::black();
    m_cancelButton->setTitleColor(ink, kNormal);
    m_cancelButton->setBackgroundColor(ink.withAlpha(0.08), kNormal);
    m_cancelButton->setBackgroundColor(ink.withAlpha(0.16), CoreControl::State::highlighted);
    m_cancelButton->setWantsLayer(true);
    if (const auto& layer = m_cancelButton->layer()) {
        layer->setMasksToBounds(true);
        layer->setCornerRadius(6);
    }
    // Weak, since the view holds the button and the button holds this handler: a shared pointer
    // here would keep both alive for ever. The locked pointer keeps the view alive while onCancel
    // runs, even if the callback drops the last other reference.
    std::weak_ptr<CoreWaitingView> weak = std::static_pointer_cast<CoreWaitingView>(shared_from_this());
    m_cancelButton->onTouchUpInsideHandler = [weak](CoreButton&) {
        if (auto self = weak.lock(); self && self->onCancel)
            self->onCancel();
    };
    // The button is its own target: a click, a key or the accessibility press runs its handler.
    m_cancelButton->addTarget(m_cancelButton, CoreButton::touchUpInsideAction, CoreControl::Event::touchUpInside);
    block->addSubview(m_cancelButton);
    setHidden(true);
}

void CoreWaitingView::show(const std::string& text) {
    m_label->setText(text);
    setHidden(false);
    m_spinner->start();
}

void CoreWaitingView::hide() {
    m_spinner->stop();
    setHidden(true);
}

} // namespace tarvel::corekit
