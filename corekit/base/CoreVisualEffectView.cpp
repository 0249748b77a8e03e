/*
 * Paints a material as one flat colour chosen by appearance, and keeps it lined up with the view
 * it serves. Placing the host moves its sublayers sideways instead of the host itself, so the
 * inner effect view shows at the requested x. The inner view derives its colour from the stored
 * material and the current appearance, once when the material is set and again when its face
 * changes.
 */
#include "corekit/base/CoreVisualEffectView.h"

#include <array>

#include "corekit/base/CoreFace.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::corekit {

namespace {

ui::Color rgb(int red, int green, int blue) {
    return ui::Color::sRGB(red / 255.0, green / 255.0, blue / 255.0);
}

struct MaterialColors {
    std::int64_t material;
    ui::Color light, dark;
};

// The desktop's own surfaces: header bars, the accent, sidebars, views and the window ground below them.
const std::array<MaterialColors, 5>& materialTable() {
    static const std::array<MaterialColors, 5> table{{
        {CoreFace::Material::titleBar, rgb(235, 235, 235), rgb(48, 48, 48)},
        {CoreFace::Material::selection, rgb(53, 132, 228), rgb(28, 113, 216)},
        {CoreFace::Material::sidebar, rgb(229, 229, 232), rgb(46, 46, 50)},
        {CoreFace::Material::contentBackground, rgb(255, 255, 255), rgb(30, 30, 30)},
        {CoreFace::Material::underPageBackground, rgb(246, 245, 244), rgb(36, 36, 36)},
    }};
    return table;
}

} // namespace

ui::Color materialColor(std::int64_t material, ui::SystemAppearance appearance) {
    for (const auto& entry : materialTable())
        if (entry.material == material)
            return appearance == ui::SystemAppearance::dark ? entry.dark : entry.light;
    // The recursion ends after one step because contentBackground has a row in the table; without
    // that row it would never return.
    return materialColor(CoreFace::Material::contentBackground, appearance);
}

std::shared_ptr<CoreVisualEffectView> CoreVisualEffectView::create(ui::Rect frame) {
    auto made = std::make_shared<CoreVisualEffectView>(Token(), frame);
    made->addSubview(made->m_visualEffectView);
    return made;
}

CoreVisualEffectView::CoreVisualEffectView(Token, ui::Rect frame)
    : CoreKitView::Unhittable(frame), m_visualEffectView(EffectView::create(ui::Rect(ui::Point(), frame.size))) {
    m_visualEffectView->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    // The shifted effect can lie wholly outside the host's bounds, so clipping would cut it off.
    layer()->setMasksToBounds(false);
}

void CoreVisualEffectView::setFrame(ui::Rect frame) {
    // Set before the comparison below, which sees x as 0: going from (200, 10) to (260, 10) at the
    // same size changes only this translation.
    setSublayerTransform3D(ui::Transform3D::makeTranslation(frame.minX(), 0, 0));
    const ui::Rect placed(0, frame.minY(), frame.width(), frame.height());
    if (this->frame() != placed)
        CoreKitView::Unhittable::setFrame(placed);
}

void CoreVisualEffectView::resize(ui::Size size) {
    // Calls the base directly: this class's own setFrame would take the origin's x of 0 as a new
    // shift and lose the old one.
    CoreKitView::Unhittable::setFrame(ui::Rect(frame().origin, size));
}

std::shared_ptr<CoreVisualEffectView::EffectView> CoreVisualEffectView::EffectView::create(ui::Rect frame) {
    return std::make_shared<EffectView>(frame);
}

CoreVisualEffectView::EffectView::EffectView(ui::Rect frame) : CoreKitView::Unhittable(frame) {
}

void CoreVisualEffectView::EffectView::setMaterial(std::int64_t material) {
    m_material = material;
    setBackgroundColor(backdropColor());
}

ui::SystemAppearance CoreVisualEffectView::EffectView::effectiveAppearance() const {
    if (auto adopted = face()->systemAppearance)
        return *adopted;
    if (auto host = window())
        return host->systemAppearance();
    return ui::SystemAppearance::light;
}

std::optional<ui::Color> CoreVisualEffectView::EffectView::backdropColor() const {
    if (!m_material)
        return std::nullopt;
    return materialColor(*m_material, effectiveAppearance());
}

void CoreVisualEffectView::EffectView::faceDidChange() {
    CoreKitView::Unhittable::faceDidChange();
    // With no material yet, the background is left as it is.
    if (m_material)
        setBackgroundColor(backdropColor());
}

} // namespace tarvel::corekit
