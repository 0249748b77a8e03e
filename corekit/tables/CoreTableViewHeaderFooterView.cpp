/*
 * Builds a transparent header or footer whose drawing is done by a child view filling it. The
 * child's draw calls back into the header's draw(Rect), so a subclass overrides only that. Redraw
 * requests go the other way, from the header to the child, and a face change picks the background
 * again.
 */
#include "corekit/tables/CoreTableViewHeaderFooterView.h"

#include "corekit/base/ImageDrawing.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {

CoreTableViewHeaderFooterView::CoreTableViewHeaderFooterView(std::optional<std::string> reuseIdentifier)
    : CoreTableViewReusableView(std::move(reuseIdentifier)),
      m_contentView(std::make_shared<ContentView>(defaultViewFrame())) {
    // The layer can be null, in which case neither setting is applied.
    if (const auto& l = m_contentView->layer()) {
        l->setContentsGravity(ui::ContentsGravity::resize);
        l->setNeedsDisplayOnBoundsChange(true);
    }
    setOpaque(false);
    setBackgroundColor(ui::Color::clear());
}

// An override must call this first, or the content view is never added and draw(Rect) is never
// reached through it.
void CoreTableViewHeaderFooterView::finishInit() {
    m_contentView->setFrame(bounds());
    m_contentView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    m_contentView->setBackgroundColor(ui::Color::clear());
    addSubview(m_contentView);
}

void CoreTableViewHeaderFooterView::setNeedsDisplay() {
    m_contentView->setNeedsDisplay();
}

void CoreTableViewHeaderFooterView::applyPlainBackground() {
    const auto background = face()->background;
    const bool translucent =
        background.material == CoreFace::Material::sidebar || background.material == CoreFace::Material::selection;
    // An empty any means no background.
    setBackground(translucent ? std::any() : std::any(background));
}

void CoreTableViewHeaderFooterView::updateAppearance() {
    applyPlainBackground();
}

// Goes through the virtual updateAppearance, so a subclass's own look is also reapplied.
void CoreTableViewHeaderFooterView::faceDidChange() {
    CoreTableViewReusableView::faceDidChange();
    updateAppearance();
}

void CoreTableViewHeaderFooterView::ContentView::draw(ui::GraphicsContext& /*context*/, ui::Rect dirtyRect) {
    // Under any other superview, or none, the cast gives null and nothing is drawn.
    if (auto* header = dynamic_cast<CoreTableViewHeaderFooterView*>(superview().get()))
        header->draw(dirtyRect);
}

} // namespace tarvel::corekit::tables
