#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Shape.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace tarvel::corekit {

// The small image view of form rows, bar items and title views: one image, fixed or asked for at every drawing,
// at its own size and placed by the alignments inside the bounds (never scaled; a larger image runs past the
// edges). With a tint it draws the image's shape in the image colour of its face's navigation bar, toolbar or
// cells, so icons follow the appearance; otherwise in its colour, when it has one. Thread: main.
class CoreImageView : public CoreKitView {
public:
    enum class Tint { navigationBar = 0, cell = 1, toolbar = 2 };
    using DynamicImage = std::function<ui::ImageRef()>;

    static std::shared_ptr<CoreImageView> create(ui::Rect frame = {});
    explicit CoreImageView(ui::Rect frame = {});

    const std::optional<ui::Color>& color() const { return m_color; }
    void setColor(std::optional<ui::Color> color) { m_color = std::move(color); } // used without a tint
    const ui::ImageRef& image() const { return m_image; }
    void setImage(ui::ImageRef image); // redraws
    // When set, asked at every drawing; an answer of none draws image().
    void setDynamicImage(DynamicImage image) { m_dynamicImage = std::move(image); }
    std::optional<Tint> tint() const { return m_tint; }
    void setTint(std::optional<Tint> tint) { m_tint = tint; }
    ImageAlignment verticalAlignment() const { return m_verticalAlignment; } // leading is the top
    void setVerticalAlignment(ImageAlignment alignment) { m_verticalAlignment = alignment; }
    ImageAlignment horizontalAlignment() const { return m_horizontalAlignment; }
    void setHorizontalAlignment(ImageAlignment alignment) { m_horizontalAlignment = alignment; }

    // The tint's colour from the face, else the own colour; none draws the image as it is.
    std::optional<ui::Color> tintColor() const;

    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void faceDidChange() override;

private:
    std::optional<ui::Color> m_color;
    ui::ImageRef m_image;
    DynamicImage m_dynamicImage;
    std::optional<Tint> m_tint;
    ImageAlignment m_verticalAlignment = ImageAlignment::center;
    ImageAlignment m_horizontalAlignment = ImageAlignment::center;
};

} // namespace tarvel::corekit
