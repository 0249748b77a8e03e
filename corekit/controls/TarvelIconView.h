#pragma once

#include <memory>
#include <optional>

#include "corekit/controls/CoreCubeSideLayer.h"
#include "corekit/controls/CoreCubeView.h"
#include "platform/ui/Color.h"

namespace tarvel::corekit {

// The front of the application's icon: a square of its colour with a five-pointed star cut out of it. It draws the
// colour itself instead of taking it as its background, so the star shows what lies behind the cube.
class TarvelStarCubeSideLayer final : public CoreCubeSideLayer {
public:
    std::optional<ui::Color> color() const override { return m_color; }
    void setColor(std::optional<ui::Color> color) override; // redraws
    void setContentsScale(double scale) override;           // redraws at the new scale
    void drawInContext(ui::GraphicsContext& context) override;

private:
    std::optional<ui::Color> m_color;
};

// The animated application icon in the title of the account list: a star face in front, plain faces on top and at
// the side. Its backgroundColor reads back none, since the star face keeps its colour to itself.
using TarvelIconView = CoreCubeView<TarvelStarCubeSideLayer, CoreCubeSideLayer, CoreCubeSideLayer>;

} // namespace tarvel::corekit
