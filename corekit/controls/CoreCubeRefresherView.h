#pragma once

#include <memory>
#include <optional>

#include "corekit/base/CoreLayer.h"
#include "corekit/base/Roles.h"
#include "corekit/controls/CoreCubeView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ShapeLayer.h"

namespace tarvel::corekit {

class CoreCubeRefresherView;

class CoreCubeRefresherViewDelegate {
public:
    virtual ~CoreCubeRefresherViewDelegate() = default;
    virtual bool cubeRefresherViewShouldTrigger(CoreCubeRefresherView& view) = 0;
    virtual bool cubeRefresherViewShouldRotate(CoreCubeRefresherView& view) = 0;
};

// The plain face: its colour is its background.
class CoreCubeRefresherSideLayer final : public CoreCubeSideLayer {};

// The front: the colour as a faint overlay and a tinted picture over it; the face itself stays uncoloured.
// Its sublayers join on first use, once the face is shared. Thread: main.
class CoreCubeRefresherIconSideLayer final : public CoreCubeSideLayer {
public:
    class ImageLayer;
    CoreCubeRefresherIconSideLayer();

    const std::shared_ptr<CoreLayer>& overlay() const { return m_overlay; }
    const std::shared_ptr<ImageLayer>& imageOverlay() const { return m_imageOverlay; }

    void setRotation(double rotation) override;
    std::optional<ui::Color> color() const override { return m_color; }
    void setColor(std::optional<ui::Color> color) override;
    void setFrame(ui::Rect frame) override;
    void setContentsScale(double scale) override;

private:
    void adoptSublayers();

    std::shared_ptr<CoreLayer> m_overlay;
    std::shared_ptr<ImageLayer> m_imageOverlay;
    std::optional<ui::Color> m_color;
};

class CoreCubeRefresherIconSideLayer::ImageLayer final : public CoreLayer {
public:
    std::shared_ptr<const ui::Image> image;
    std::optional<ui::Color> color;
    void drawInContext(ui::GraphicsContext& context) override; // only with both an image and a colour
    void setContentsScale(double scale) override;
};

// The top: an overlay and an arrow that turns half way round once the pull is ready to trigger. Its own
// background stays empty. Thread: main.
class CoreCubeRefresherArrowSideLayer final : public CoreCubeSideLayer {
public:
    class ArrowLayer;
    CoreCubeRefresherArrowSideLayer();

    const std::shared_ptr<CoreLayer>& overlay() const { return m_overlay; }
    const std::shared_ptr<ArrowLayer>& arrowLayer() const { return m_arrowLayer; }
    bool readyToTrigger() const { return m_readyToTrigger; }
    void setReadyToTrigger(bool ready); // a change springs the arrow round or back

    void setRotation(double rotation) override;
    std::optional<ui::Color> color() const override { return m_color; }
    void setColor(std::optional<ui::Color> color) override;
    void setFrame(ui::Rect frame) override;
    void setContentsScale(double scale) override;

private:
    void adoptSublayers();

    std::shared_ptr<CoreLayer> m_overlay;
    std::shared_ptr<ArrowLayer> m_arrowLayer;
    std::optional<ui::Color> m_color;
    bool m_readyToTrigger = false;
};

// An arrow to positive x, 44 points square. Its alpha above 0.5 also turns it: by (1 − 2α)·π about z.
class CoreCubeRefresherArrowSideLayer::ArrowLayer final : public ui::ShapeLayer {
public:
    ArrowLayer();
    void setAlpha(double alpha) override;
};

// A cube that rolls towards its arrow face as the list under the bar is pulled (progress 1 is the trigger), turns
// the arrow once ready, and when the gesture ends in that state locks, shows the arrow face and rolls back flat.
// It only animates: nobody is told of the trigger. Thread: main.
class CoreCubeRefresherView final
    : public CoreCubeView<CoreCubeRefresherIconSideLayer, CoreCubeRefresherArrowSideLayer, CoreCubeRefresherSideLayer> {
public:
    static std::shared_ptr<CoreCubeRefresherView> create(ui::Rect frame, double size = 44, double spacing = 1);
    CoreCubeRefresherView(ui::Rect frame, double size, double spacing);

    std::weak_ptr<CoreCubeRefresherViewDelegate> delegate;
    std::shared_ptr<roles::ScrollView> associatedScrollView() const { return m_associatedScrollView.lock(); }
    // The list whose gesture decides when a ready pull triggers.
    void setAssociatedScrollView(std::weak_ptr<roles::ScrollView> view) { m_associatedScrollView = std::move(view); }
    double ty = 0; // the cube's vertical offset in every root transform
    bool locked() const { return m_locked; }
    bool rotationEnabled() const { return m_rotationEnabled; }
    bool triggerEnabled() const { return m_triggerEnabled; }

    // The pull progress; the root's alpha follows it.
    void setRotation(double progress) override;
    void update(double rotation) override;
    void updateEnabledStates();
    bool trigger();
    void collapse(double rotation);

private:
    ui::Transform3D rootTransform(double tiltX) const; // perspective, offset, the tilt about x

    std::weak_ptr<roles::ScrollView> m_associatedScrollView;
    double m_prevRotation = 0;
    bool m_locked = false;
    bool m_rotationEnabled = true;
    bool m_triggerEnabled = true;
};

} // namespace tarvel::corekit
