#include "corekit/controls/CoreStatusView.h"

#include <cmath>
#include <utility>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/Fonts.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {
namespace {

using anim::AnimatableViewAnimator;

// A spring for one property of a label; the transitions use one for its position and one for its alpha.
AnimatableViewAnimator spring(const std::shared_ptr<CoreLabel>& label, double stiffness, double dampiness,
                              AnimatableViewAnimator::CompletionHandler completion = {}) {
    AnimatableViewAnimator animator(label);
    animator.delay = 0;
    animator.stiffness = stiffness;
    animator.dampiness = dampiness;
    animator.completionHandler = std::move(completion);
    return animator;
}

double critical(double stiffness) {
    return 2 * std::sqrt(stiffness);
}

// The label holds itself through the run until its fade has ended, even when the status view is gone by then.
AnimatableViewAnimator::CompletionHandler removing(std::shared_ptr<CoreLabel> label) {
    return [label = std::move(label)](bool /*cancelled*/) { label->removeFromSuperview(); };
}

void moveOriginX(const std::shared_ptr<CoreLabel>& label, double x, double stiffness, double dampiness,
                 AnimatableViewAnimator::CompletionHandler completion = {}) {
    auto animator = spring(label, stiffness, dampiness, std::move(completion));
    ui::Rect frame = animator.frame();
    frame.origin.x = x;
    animator.setFrame(frame);
}

void moveOriginY(const std::shared_ptr<CoreLabel>& label, double y, double stiffness, double dampiness) {
    auto animator = spring(label, stiffness, dampiness);
    ui::Rect frame = animator.frame();
    frame.origin.y = y;
    animator.setFrame(frame);
}

void fade(const std::shared_ptr<CoreLabel>& label, double alpha, double stiffness, double dampiness,
          AnimatableViewAnimator::CompletionHandler completion = {}) {
    spring(label, stiffness, dampiness, std::move(completion)).setAlpha(alpha);
}

} // namespace

std::shared_ptr<CoreStatusView> CoreStatusView::create(ui::Rect frame) {
    return std::make_shared<CoreStatusView>(frame);
}

CoreStatusView::CoreStatusView(ui::Rect frame)
    : CoreKitView(frame), m_font(fonts::systemFont(9, ui::FontWeight::medium, false)),
      m_textColor(CoreFace::current()->navigationBar.image) {
    layer()->setMasksToBounds(false);
}

void CoreStatusView::setLabel(std::shared_ptr<CoreLabel> label) {
    m_label = std::move(label);
    if (m_label)
        m_label->setTextColor(m_textColor);
}

void CoreStatusView::setFont(std::shared_ptr<const ui::Font> font) {
    m_font = std::move(font);
    if (m_label)
        m_label->setFont(m_font);
}

void CoreStatusView::setTextColor(ui::Color color) {
    m_textColor = color;
    if (m_label)
        m_label->setTextColor(m_textColor);
}

void CoreStatusView::setText(std::optional<std::string> text, Animation animation) {
    if (m_locked) {
        m_lockedHandler = [weak = weakSelf(), text, animation] {
            if (auto self = weak.lock())
                self->setText(text, animation);
        };
        return;
    }
    switch (animation) {
    case Animation::none: {
        auto label = m_label ? m_label : makeLabel(std::nullopt);
        label->setText(std::move(text));
        setLabel(std::move(label));
        return;
    }
    case Animation::move: {
        moveOut(m_label);
        m_label = nullptr;
        if (!text)
            return;
        setLabel(makeLabel(std::move(text)));
        moveIn(m_label);
        return;
    }
    case Animation::pop: {
        auto incoming = text ? makeLabel(std::move(text)) : nullptr;
        auto outgoing = m_label;
        popOut(outgoing, incoming);
        popIn(incoming, outgoing);
        setLabel(std::move(incoming));
        return;
    }
    }
}

std::shared_ptr<CoreLabel> CoreStatusView::makeLabel(std::optional<std::string> text) {
    auto label = CoreLabel::create(bounds());
    label->setFont(m_font);
    label->setTextAlignment(m_textAlignment);
    label->setTextTransform(m_textTransform);
    label->setTextColor(m_textColor);
    label->setText(std::move(text));
    label->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    addSubview(label);
    return label;
}

void CoreStatusView::moveIn(const std::shared_ptr<CoreLabel>& label) {
    if (!label)
        return;
    label->setFrameOrigin({label->frame().origin.x, frame().size.height});
    label->setAlpha(0);
    moveOriginY(label, 0, 200, 0.5 * critical(200));
    fade(label, 1, 200, critical(200));
}

void CoreStatusView::moveOut(const std::shared_ptr<CoreLabel>& label) {
    if (!label)
        return;
    moveOriginY(label, -frame().size.height, 200, critical(200));
    // Past 0, so the label is gone to the eye well before the spring settles and removes it.
    fade(label, -1, 200, critical(200), removing(label));
}

void CoreStatusView::popIn(const std::shared_ptr<CoreLabel>& label, const std::shared_ptr<CoreLabel>& replacing) {
    if (!label)
        return;
    const bool replaces = replacing != nullptr;
    const double startX =
        replaces ? replacing->layer()->frame().minX() + (replacing->currentTextWidth() + label->textWidth()) / 2 : 100;
    label->setFrameOrigin({startX, label->frame().origin.y});
    label->setAlpha(0);
    m_locked = true;
    const double stiffness = replaces ? 200 : 500;
    fade(label, 1, stiffness, critical(stiffness));
    if (startX == 0) {
        // Nothing to move, so no run would end and unlock.
        unlock();
        return;
    }
    moveOriginX(label, 0, stiffness, (replaces ? 1.0 : 0.5) * critical(stiffness), [weak = weakSelf()](bool) {
        if (auto self = weak.lock())
            self->unlock();
    });
}

void CoreStatusView::popOut(const std::shared_ptr<CoreLabel>& label, const std::shared_ptr<CoreLabel>& replacedBy) {
    if (!label)
        return;
    label->setAutoresizingMask(ui::View::Autoresizing::notSizable);
    const bool replaced = replacedBy != nullptr;
    const double x = replaced ? -(label->currentTextWidth() + replacedBy->textWidth()) / 4 : 50;
    const double stiffness = replaced ? 200 : 1000;
    moveOriginX(label, x, stiffness, critical(stiffness));
    fade(label, 0, stiffness, critical(stiffness), removing(label));
}

std::weak_ptr<CoreStatusView> CoreStatusView::weakSelf() {
    return std::static_pointer_cast<CoreStatusView>(shared_from_this());
}

void CoreStatusView::unlock() {
    m_locked = false;
    if (auto handler = std::exchange(m_lockedHandler, nullptr))
        handler();
}

} // namespace tarvel::corekit
