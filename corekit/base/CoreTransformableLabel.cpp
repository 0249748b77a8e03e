#include "corekit/base/CoreTransformableLabel.h"

#include <cmath>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit {
namespace {

// A quotient that is no finite number (a text of width 0 on either side) scales by 1: the copies then only fade.
double finiteRatio(double numerator, double denominator) {
    const double ratio = numerator / denominator;
    return std::isfinite(ratio) ? ratio : 1;
}

// The transform that makes b look like a: moved onto a's corner, scaled to a's width and point size.
ui::Transform3D lookAlike(const CoreTransformableLabel::LabelContainer& a,
                          const CoreTransformableLabel::LabelContainer& b) {
    const ui::Rect from = a.frame(), to = b.frame();
    const double pointSize =
        finiteRatio(a.label()->effectiveFont()->pointSize(), b.label()->effectiveFont()->pointSize());
    return ui::Transform3D::identity()
        .translated(from.minX() - to.minX(), from.minY() - to.minY(), 0)
        .scaled(finiteRatio(from.size.width, to.size.width), pointSize, 1);
}

} // namespace

std::shared_ptr<CoreTransformableLabel> CoreTransformableLabel::create(ui::Rect frame) {
    auto made = std::make_shared<CoreTransformableLabel>(frame);
    made->addSubview(made->m_container);
    return made;
}

CoreTransformableLabel::CoreTransformableLabel(ui::Rect frame)
    : CoreKitView(frame), m_container(LabelContainer::create()) {
    layer()->setMasksToBounds(false);
}

void CoreTransformableLabel::setFrame(ui::Rect frame) {
    const bool changed = frame != this->frame();
    CoreKitView::setFrame(frame);
    if (changed)
        layoutContainer();
}

void CoreTransformableLabel::update(const Change& change, bool animated) {
    const auto& current = m_container->label();
    const auto text = change.text ? change.text : current->text();
    const auto font = change.font ? change.font : current->font();
    const auto color = change.textColor ? change.textColor : current->textColor();
    const auto truncation = change.truncation.value_or(current->truncation());
    m_textAlignment = change.alignment.value_or(m_textAlignment);
    m_tx = change.tx.value_or(m_tx);

    if (!animated) {
        m_container->setText(text);
        m_container->setFont(font);
        m_container->setTextColor(color);
        current->setTruncation(truncation);
        layoutContainer();
        return;
    }
    const auto old = m_container;
    auto made = LabelContainer::create();
    made->setAlpha(0);
    made->setText(text);
    made->setFont(font);
    made->setTextColor(color);
    made->label()->setTruncation(truncation);
    m_container = made;
    addSubview(made);
    layoutContainer();
    animateChange(old, made);
}

void CoreTransformableLabel::layoutContainer() {
    const ui::Rect area = bounds();
    const double scale = screenScale();
    const auto& label = m_container->label();
    const double width = std::min(label->textWidth(), area.size.width - m_tx);
    const double height = label->effectiveFont()->lineHeight();
    const double y = std::round((area.size.height - height) / 2 * scale) / scale;
    double x = m_tx;
    if (m_textAlignment == TextAlignment::center)
        x = std::floor((area.size.width - width) / 2 * scale) / scale;
    else if (m_textAlignment == TextAlignment::right)
        x = area.size.width - width;
    m_container->setFrame(ui::Rect(x, y, width, height));
}

void CoreTransformableLabel::animateChange(const std::shared_ptr<LabelContainer>& from,
                                           const std::shared_ptr<LabelContainer>& to) {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    const auto spring = m_animConf.value_or(anim::Animator::Configuration::preset().interface);
    const auto animator = [&](const std::shared_ptr<LabelContainer>& container) {
        anim::AnimatableViewAnimator made(container);
        made.stiffness = spring.stiffness;
        made.dampiness = spring.dampiness;
        made.delay = 0;
        return made;
    };

    // The new copy starts where and as large as the old one is, and springs to its own place and size.
    {
        auto cancel = animator(to);
        cancel.setSublayerTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
    }
    to->setSublayerTransform3D(lookAlike(*from, *to));
    animator(to).setSublayerTransform3D(ui::Transform3D::identity());
    // The old one springs to where the new one ends, at its size.
    animator(from).setSublayerTransform3D(lookAlike(*to, *from));
    animator(to).setAlpha(1);
    auto fade = animator(from);
    fade.completionHandler = [weak = std::weak_ptr<LabelContainer>(from)](bool) {
        if (auto container = weak.lock())
            container->removeFromSuperview();
    };
    fade.setAlpha(0);
    ui::Transaction::commit();
}

std::shared_ptr<CoreTransformableLabel::LabelContainer> CoreTransformableLabel::LabelContainer::create(ui::Rect frame) {
    auto made = std::make_shared<LabelContainer>(frame);
    made->addSubview(made->m_label);
    return made;
}

CoreTransformableLabel::LabelContainer::LabelContainer(ui::Rect frame)
    : CoreKitView::Unhittable(frame), m_label(CoreLabel::Unhittable::create(ui::Rect({}, frame.size))) {
    layer()->setMasksToBounds(false);
    layer()->setAnchorPoint({0, 0});
}

void CoreTransformableLabel::LabelContainer::setFrame(ui::Rect frame) {
    const double scale = screenScale();
    const ui::Rect snapped(std::round(frame.origin.x * scale) / scale, std::round(frame.origin.y * scale) / scale,
                           std::ceil(frame.size.width * scale) / scale, std::ceil(frame.size.height * scale) / scale);
    if (snapped == this->frame())
        return;
    CoreKitView::Unhittable::setFrame(snapped);
    if (m_label->frame().size != bounds().size)
        m_label->setFrame(bounds());
}

std::shared_ptr<CoreTransformableLabel::Unhittable> CoreTransformableLabel::Unhittable::create(ui::Rect frame) {
    auto made = std::make_shared<Unhittable>(frame);
    made->addSubview(made->container());
    return made;
}

std::shared_ptr<ui::View> CoreTransformableLabel::Unhittable::hitTest(ui::Point point) {
    auto hit = CoreTransformableLabel::hitTest(point);
    return hit.get() == this ? nullptr : hit;
}

} // namespace tarvel::corekit
