#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "corekit/base/CoreKitView.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

// The flat colour that stands in for a visual-effect material in the light or dark appearance: there is no blur of
// what lies behind the window, so each material the program uses is one colour per appearance. A material outside
// the table shows the content background.
ui::Color materialColor(std::int64_t material, ui::SystemAppearance appearance);

// Hosts the effect view of a background view's material. It always stands at x = 0 of its superview and shows its
// effect shifted by the x it was given (a sublayer translation), so an effect view placed in a column wrapper lines
// up with the background view it serves. Clicks pass through it. Thread: main.
class CoreVisualEffectView final : public CoreKitView::Unhittable {
    struct Token {
        explicit Token() = default;
    };

public:
    class EffectView;

    // Only made here: the effect view can join its host only once the host is owned.
    static std::shared_ptr<CoreVisualEffectView> create(ui::Rect frame = {});
    CoreVisualEffectView(Token, ui::Rect frame);

    const std::shared_ptr<EffectView>& visualEffectView() const { return m_visualEffectView; }
    void setFrame(ui::Rect frame) override;
    // A new size in place: the origin and the effect's shift stay.
    void resize(ui::Size size);

private:
    std::shared_ptr<EffectView> m_visualEffectView;
};

// The platform effect view: paints its material's colour in the appearance its area adopts (its face's system
// appearance, else its window's, else light), again on each face change. Never hit itself.
class CoreVisualEffectView::EffectView final : public CoreKitView::Unhittable {
public:
    static std::shared_ptr<EffectView> create(ui::Rect frame = {});
    explicit EffectView(ui::Rect frame = {});

    std::optional<std::int64_t> material() const { return m_material; }
    void setMaterial(std::int64_t material);
    ui::SystemAppearance effectiveAppearance() const;
    // The colour it shows; none before a material is set.
    std::optional<ui::Color> backdropColor() const;
    void faceDidChange() override;

private:
    std::optional<std::int64_t> m_material;
};

} // namespace tarvel::corekit
