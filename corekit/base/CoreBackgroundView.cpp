#include "corekit/base/CoreBackgroundView.h"

#include <algorithm>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Roles.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit {

namespace {

constexpr unsigned kFlexibleSize = ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable;

// The colour of the nearest effect view behind a view: an enclosing one, or one placed behind the view or one of
// its ancestors among their siblings (a column wrapper keeps its effect view at the back).
std::optional<ui::Color> backdropBehind(const ui::View& view) {
    const ui::View* child = &view;
    for (auto parent = view.superview(); parent; child = parent.get(), parent = parent->superview()) {
        if (auto* effect = dynamic_cast<CoreVisualEffectView::EffectView*>(parent.get()))
            return effect->backdropColor();
        if (auto* host = dynamic_cast<CoreVisualEffectView*>(parent.get()))
            return host->visualEffectView()->backdropColor();
        const auto& siblings = parent->subviews();
        auto at = std::find_if(siblings.begin(), siblings.end(), [child](const auto& v) { return v.get() == child; });
        while (at != siblings.begin()) {
            --at;
            auto* host = dynamic_cast<CoreVisualEffectView*>(at->get());
            if (host && !host->isHidden())
                return host->visualEffectView()->backdropColor();
        }
    }
    return std::nullopt;
}

} // namespace

// The hole through to the material behind. Without behind-window blending the hole shows what the nearest effect
// view behind paints, so the view paints that colour itself, again on each face change.
class CoreBackgroundView::ClearView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void faceDidChange() override {
        CoreKitView::faceDidChange();
        showBackdrop();
    }
    void showBackdrop() { setBackgroundColor(backdropBehind(*this)); }
};

std::shared_ptr<CoreBackgroundView> CoreBackgroundView::create(ui::Rect frame) {
    return std::make_shared<CoreBackgroundView>(frame);
}

CoreBackgroundView::CoreBackgroundView(ui::Rect frame) : CoreKitView(frame) {
}

CoreBackgroundView::~CoreBackgroundView() {
    // Only an effect view held elsewhere needs removing: our own subviews go with us. superview() cannot be asked
    // here, since it would make a shared pointer to this dying view.
    if (!m_effectView)
        return;
    const auto& own = subviews();
    if (std::find(own.begin(), own.end(), m_effectView) == own.end())
        m_effectView->removeFromSuperview();
}

void CoreBackgroundView::setBackground(const std::any& background) {
    const auto* value = std::any_cast<CoreFace::Background>(&background);
    if (value) {
        if (const auto* current = std::any_cast<CoreFace::Background>(&m_currentBackground);
            current && *current == *value)
            return;
    }
    m_currentBackground = background;

    if (value && value->material) {
        setBackgroundColor(ui::Color::clear());
        prepareEffectView(*value->material);
        bool resizesItself = false;
        if (m_effectView) {
            m_effectView->visualEffectView()->setMaterial(*value->material);
            if (m_effectView->superview().get() == this) {
                resizesItself = true;
            } else {
                const ui::Rect placed = m_effectView->frame();
                m_effectView->setFrame(ui::Rect(frame().minX(), placed.minY(), placed.width(), placed.height()));
            }
        }
        m_needsSizeAdjustment = !resizesItself;
        if (m_effectView)
            m_effectView->setAutoresizingMask(resizesItself ? kFlexibleSize : Autoresizing::notSizable);
        applyOverlay(value->overlay);
        return;
    }

    applyOverlay(value ? value->overlay : std::nullopt);
    removeClearView();
    removeEffectView();
    if (const auto* color = std::any_cast<ui::Color>(&background))
        setBackgroundColor(*color);
    else if (value)
        setBackgroundColor(value->color);
    else
        setBackgroundColor(std::nullopt);
}

void CoreBackgroundView::prepareEffectView(std::int64_t material) {
    if (material == CoreFace::Material::sidebar) {
        if (dynamic_cast<roles::BarView*>(superview().get())) {
            removeClearView();
            removeEffectView();
            return;
        }
        if (dynamic_cast<roles::TableHeaderFooterView*>(this)) {
            if (m_clearView)
                return;
            auto clear = std::make_shared<ClearView>(bounds());
            clear->setAutoresizingMask(kFlexibleSize);
            addSubview(clear, Ordering::below, nullptr);
            clear->layer()->setCompositingFilter("clear");
            clear->layer()->setMasksToBounds(true);
            clear->showBackdrop();
            m_clearView = std::move(clear);
            return;
        }
    }
    removeClearView();
    if (m_effectView)
        return;
    m_effectView = CoreVisualEffectView::create(bounds());
    auto parent = superview();
    if (parent && dynamic_cast<roles::NavigationWrapper*>(parent.get()))
        parent->addSubview(m_effectView, Ordering::below, nullptr);
    else
        addSubview(m_effectView, Ordering::below, nullptr);
}

void CoreBackgroundView::applyOverlay(const std::optional<ui::Color>& given) {
    const std::optional<ui::Color> overlay = given; // the background it came from may be replaced below
    if (!overlay) {
        if (m_overlayView)
            m_overlayView->removeFromSuperview();
        m_overlayView.reset();
        return;
    }
    if (!m_overlayView) {
        m_overlayView = CoreColorOverlayView::create(bounds());
        m_overlayView->setAutoresizingMask(kFlexibleSize);
        // Above an effect view of our own; one kept in the wrapper is behind this view anyway, and the overlay
        // must stay behind our content.
        const bool ownEffect = m_effectView && m_effectView->superview().get() == this;
        if (ownEffect)
            addSubview(m_overlayView, Ordering::above, m_effectView.get());
        else
            addSubview(m_overlayView, Ordering::below, nullptr);
        // Joining the window tells the subtree of the face, which may set a newer background here meanwhile.
        if (!m_overlayView)
            return;
    }
    m_overlayView->setBackgroundColor(*overlay);
}

void CoreBackgroundView::removeClearView() {
    if (m_clearView)
        m_clearView->removeFromSuperview();
    m_clearView.reset();
}

void CoreBackgroundView::removeEffectView() {
    if (m_effectView)
        m_effectView->removeFromSuperview();
    m_effectView.reset();
}

void CoreBackgroundView::setFrame(ui::Rect frame) {
    const ui::Rect old = this->frame();
    CoreKitView::setFrame(frame);
    if (!m_needsSizeAdjustment || !m_effectView)
        return;
    if (frame.size != old.size)
        m_effectView->resize(frame.size);
    // The material is shown at the x it was given, so a column that moves in its wrapper (a layout that drops the
    // sidebar puts the list at 0) takes it along, or the column shows the black behind the columns.
    if (frame.minX() != old.minX()) {
        const ui::Rect placed = m_effectView->frame();
        m_effectView->setFrame(ui::Rect(frame.minX(), placed.minY(), placed.width(), placed.height()));
    }
}

} // namespace tarvel::corekit
