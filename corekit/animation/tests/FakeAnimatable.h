/*
 * Plays the view in animation tests: a frame, an alpha and two transforms held as plain values,
 * with one write counter shared by the setters. The center is not stored but worked out from the
 * frame, so frame, origin and center animations act on the same rectangle.
 */
#pragma once

#include <memory>

#include "platform/ui/AnimatableView.h"

namespace tarvel::test {

// An animatable object that stores what it is given and counts the writes, with an optional backing object.
class FakeAnimatable final : public ui::AnimatableView {
public:
    static std::shared_ptr<FakeAnimatable> create(ui::Rect frame = {0, 0, 100, 50}) {
        auto object = std::make_shared<FakeAnimatable>();
        // Set directly and not through setFrame(), so a new object starts with zero writes.
        object->m_frame = frame;
        return object;
    }
    std::shared_ptr<FakeAnimatable> backing;
    int writes = 0;

    std::shared_ptr<ui::AnimatableView> backingView() override { return backing; }
    // Null when there is no backing object; otherwise `backing` stays the owner of what is
    // returned.
    ui::AnimatableView* backingObject() override { return backing.get(); }
    ui::Point center() const override { return {m_frame.midX(), m_frame.midY()}; }
    void setCenter(ui::Point c) override {
        ++writes;
        // The size stays and the origin moves: with 100 by 50, a center of (500, 25) gives the
        // origin (450, 0).
        m_frame.origin = {c.x - m_frame.size.width / 2, c.y - m_frame.size.height / 2};
    }
    ui::Rect frame() const override { return m_frame; }
    void setFrame(ui::Rect frame) override {
        ++writes;
        m_frame = frame;
    }
    double alpha() const override { return m_alpha; }
    void setAlpha(double alpha) override {
        ++writes;
        m_alpha = alpha;
    }
    ui::Transform3D transform3D() const override { return m_transform; }
    void setTransform3D(const ui::Transform3D& t) override {
        ++writes;
        m_transform = t;
    }
    ui::Transform3D sublayerTransform3D() const override { return m_sublayerTransform; }
    void setSublayerTransform3D(const ui::Transform3D& t) override {
        ++writes;
        m_sublayerTransform = t;
    }
    double screenScale() const override { return 1; }

private:
    ui::Rect m_frame;
    double m_alpha = 1;
    ui::Transform3D m_transform;
    ui::Transform3D m_sublayerTransform;
};

} // namespace tarvel::test
