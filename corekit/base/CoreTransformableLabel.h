#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/base/CoreLabel.h"

namespace tarvel::corekit {

// One line of text whose changes can morph: the text sits in a label inside a container exactly as wide as the
// text, and the container (not the label) is aligned and moved. An animated change lays a new copy out at its final
// place; old and new spring towards each other's position, width and point size while the old fades out and the
// new fades in, and the old removes itself when its fade ends. Thread: main.
class CoreTransformableLabel : public CoreKitView {
public:
    class LabelContainer;
    class Unhittable;

    // What an update changes; an absent field keeps the current value (there is no way to clear the text here).
    struct Change {
        std::optional<std::string> text;
        std::shared_ptr<const ui::Font> font;
        std::optional<ui::Color> textColor;
        std::optional<TextAlignment> alignment;
        std::optional<String::Truncation> truncation;
        std::optional<double> tx;
    };

    // The container joins the view in create(): a view cannot take subviews before it is shared.
    static std::shared_ptr<CoreTransformableLabel> create(ui::Rect frame = {});
    explicit CoreTransformableLabel(ui::Rect frame = {});

    const std::shared_ptr<LabelContainer>& container() const { return m_container; }
    TextAlignment textAlignment() const { return m_textAlignment; }
    // The left offset of a left-aligned container, and the width kept free left of any container.
    double tx() const { return m_tx; }
    // The morph's springs; absent, the current preset's interface spring.
    const std::optional<anim::Animator::Configuration>& animationConfiguration() const { return m_animConf; }
    void setAnimationConfiguration(std::optional<anim::Animator::Configuration> configuration) {
        m_animConf = configuration;
    }

    void setFrame(ui::Rect frame) override; // a changed frame lays the container out again

    virtual void update(const Change& change, bool animated);
    virtual void layoutContainer();
    virtual void animateChange(const std::shared_ptr<LabelContainer>& from, const std::shared_ptr<LabelContainer>& to);

private:
    std::shared_ptr<LabelContainer> m_container;
    TextAlignment m_textAlignment = TextAlignment::left;
    double m_tx = 0;
    std::optional<anim::Animator::Configuration> m_animConf;
};

// Holds the label, which always fills it; scales from its top-left corner and keeps its frame on the pixel grid.
class CoreTransformableLabel::LabelContainer : public CoreKitView::Unhittable {
public:
    static std::shared_ptr<LabelContainer> create(ui::Rect frame = {}); // with the label inside
    explicit LabelContainer(ui::Rect frame = {});

    const std::shared_ptr<CoreLabel::Unhittable>& label() const { return m_label; }
    void setText(std::optional<std::string> text) { m_label->setText(std::move(text)); }
    void setTextColor(std::optional<ui::Color> color) { m_label->setTextColor(std::move(color)); }
    void setFont(std::shared_ptr<const ui::Font> font) { m_label->setFont(std::move(font)); }

    // x and y rounded, width and height rounded up, to the pixels of the container's screen scale.
    void setFrame(ui::Rect frame) override;

private:
    std::shared_ptr<CoreLabel::Unhittable> m_label;
};

class CoreTransformableLabel::Unhittable : public CoreTransformableLabel {
public:
    static std::shared_ptr<Unhittable> create(ui::Rect frame = {});
    using CoreTransformableLabel::CoreTransformableLabel;
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
};

} // namespace tarvel::corekit
