#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>

#include "corekit/base/CoreColorOverlayView.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreVisualEffectView.h"

namespace tarvel::corekit {

// Renders a face's background: a plain colour on its own layer, or an effect view of the material with an
// overlay view above it, or (a table header or footer over the sidebar material) a clear view that shows the
// material of the column behind. The auxiliary views are made on first need and removed when the background no
// longer needs them; inside a column wrapper the effect view lives in the wrapper, at the back, and goes with this
// view. Bars, rows, forms and the sidebar columns use it or derive from it. Thread: main.
class CoreBackgroundView : public CoreKitView {
public:
    static std::shared_ptr<CoreBackgroundView> create(ui::Rect frame = {});
    explicit CoreBackgroundView(ui::Rect frame = {});
    ~CoreBackgroundView() override;

    // A CoreFace::Background, a ui::Color, or nothing. An equal background again changes nothing; a colour is set
    // again every time.
    void setBackground(const std::any& background) override;
    // A resize carries over to an effect view that does not resize with this view by itself, and so does a move
    // along x to one kept in the wrapper.
    void setFrame(ui::Rect frame) override;

    const std::shared_ptr<CoreVisualEffectView>& effectView() const { return m_effectView; }
    const std::shared_ptr<CoreColorOverlayView>& overlayView() const { return m_overlayView; }
    const std::shared_ptr<CoreKitView>& clearView() const { return m_clearView; }
    bool needsSizeAdjustment() const { return m_needsSizeAdjustment; }
    const std::any& currentBackground() const { return m_currentBackground; }

protected:
    // Makes the views the material needs: none inside a bar segment for the sidebar material (the bar shows the
    // column's), the clear view in a table header or footer, else an effect view.
    virtual void prepareEffectView(std::int64_t material);

private:
    class ClearView;

    void applyOverlay(const std::optional<ui::Color>& overlay);
    void removeClearView();
    void removeEffectView();

    std::shared_ptr<CoreVisualEffectView> m_effectView;
    std::shared_ptr<CoreColorOverlayView> m_overlayView;
    std::shared_ptr<CoreKitView> m_clearView;
    bool m_needsSizeAdjustment = false;
    std::any m_currentBackground;
};

} // namespace tarvel::corekit
