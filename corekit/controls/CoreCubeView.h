#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include "corekit/base/CoreKitView.h"
#include "corekit/controls/CoreCubeSideLayer.h"
#include "platform/ui/Color.h"
#include "platform/ui/TransformLayer.h"

namespace tarvel::corekit {

// A small cube of which the front, the top and the right-hand side can be seen: its rotation turns it from a flat
// front with rounded corners (0) to a three-quarter view (1). Three face layers in a transform layer, placed by 3-D
// transforms under a perspective; the view draws nothing itself. The rotation is the root layer's alpha, so the
// view animator springs it as it would a transparency. The face classes come from CoreCubeView<Front, Top, Side>;
// this base holds what does not depend on them. Thread: main.
class CoreCubeViewBase : public CoreKitView {
public:
    class RootLayer;

    const std::shared_ptr<RootLayer>& root() const { return m_root; }
    // Becomes true when the cube is first laid out for a rotation; animate rotation changes only after that.
    bool isReady() const { return m_isReady; }
    void setIsReady(bool ready) { m_isReady = ready; }

    // The root's alpha, which lays the cube out.
    virtual double rotation() const;
    virtual void setRotation(double rotation);
    void applyRotation(double rotation); // update(rotation), then ready
    virtual void update(double rotation);

    // The faces' colour, for all three at once (the root's own background stays none). Reads the front face's
    // background, so a front that draws its colour itself reads back none.
    std::optional<ui::Color> backgroundColor() const;
    void setBackgroundColor(std::optional<ui::Color> color);

    // A new size re-centres the cube; a move alone leaves the root alone.
    void setFrame(ui::Rect frame) override;
    void viewDidChangeBackingProperties() override;

protected:
    CoreCubeViewBase(ui::Rect frame, std::shared_ptr<RootLayer> root);
    void didCreate(); // from create(): the root's weak view, then black faces

private:
    void applyContentsScale();

    std::shared_ptr<RootLayer> m_root;
    bool m_isReady = false;
};

// The cube itself: its faces in the order side, top, front, all at z = size / 2, so the renderer paints the front
// last and over the others without sorting by depth. Its alpha is the rotation; its real opacity never changes.
class CoreCubeViewBase::RootLayer final : public ui::TransformLayer {
public:
    static std::shared_ptr<RootLayer> create(double size, double spacing, std::shared_ptr<CoreCubeSideLayer> front,
                                             std::shared_ptr<CoreCubeSideLayer> top,
                                             std::shared_ptr<CoreCubeSideLayer> side);
    RootLayer(double size, double spacing, std::shared_ptr<CoreCubeSideLayer> front,
              std::shared_ptr<CoreCubeSideLayer> top, std::shared_ptr<CoreCubeSideLayer> side);

    double size() const { return m_size; }
    double spacing() const { return m_spacing; }
    const std::shared_ptr<CoreCubeSideLayer>& front() const { return m_front; }
    const std::shared_ptr<CoreCubeSideLayer>& top() const { return m_top; }
    const std::shared_ptr<CoreCubeSideLayer>& side() const { return m_side; }
    std::shared_ptr<CoreCubeViewBase> view() const { return m_view.lock(); }
    void setView(std::weak_ptr<CoreCubeViewBase> view) { m_view = std::move(view); }

    double alpha() const override { return m_rotation; }
    void setAlpha(double rotation) override; // lays the view's cube out and makes it ready

    // Stand for the faces' colour (hiding the layer's own background, which stays none).
    const std::optional<ui::Color>& backgroundColor() const { return m_front->backgroundColor(); }
    void setBackgroundColor(std::optional<ui::Color> color);

private:
    void addFaces(); // once shared: a layer adopts sublayers only then

    double m_size;
    double m_spacing;
    std::shared_ptr<CoreCubeSideLayer> m_front, m_top, m_side;
    std::weak_ptr<CoreCubeViewBase> m_view;
    double m_rotation = 0;
};

template <typename Front, typename Top, typename Side> class CoreCubeView : public CoreCubeViewBase {
    static_assert(std::is_base_of_v<CoreCubeSideLayer, Front> && std::is_base_of_v<CoreCubeSideLayer, Top> &&
                  std::is_base_of_v<CoreCubeSideLayer, Side>);

public:
    static std::shared_ptr<CoreCubeView> create(ui::Rect frame, double size = 44, double spacing = 1) {
        auto view = std::make_shared<CoreCubeView>(frame, size, spacing);
        view->didCreate();
        return view;
    }
    CoreCubeView(ui::Rect frame, double size, double spacing)
        : CoreCubeViewBase(frame, RootLayer::create(size, spacing, std::make_shared<Front>(), std::make_shared<Top>(),
                                                    std::make_shared<Side>())) {}

    Front& front() const { return static_cast<Front&>(*root()->front()); }
    Top& top() const { return static_cast<Top&>(*root()->top()); }
    Side& side() const { return static_cast<Side&>(*root()->side()); }
};

} // namespace tarvel::corekit
