/*
 * Builds the icon cube and turns two inputs into its look: the title decides its height in the
 * bar, and the list's pull decides its turn.
 */
#include "corekit/navigation/TarvelIconBarItem.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/String.h"

namespace tarvel::corekit::nav {
namespace {

bool isBlank(const std::optional<std::string>& text) {
    // An empty string has no such character either, so it is blank too.
    return !text || text->find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

ui::Transform3D offset(bool lowered) {
    return lowered ? ui::Transform3D::makeTranslation(0, TarvelIconBarItem::kUntitledDrop, 0)
                   : ui::Transform3D::identity();
}

} // namespace

std::shared_ptr<TarvelIconBarItem> TarvelIconBarItem::create(std::string identifier, double size) {
    auto item = std::make_shared<TarvelIconBarItem>(std::move(identifier), size);
    // Runs after construction, when a shared owner exists and virtual calls reach this class's
    // overrides.
    item->makeContainer();
    return item;
}

TarvelIconBarItem::TarvelIconBarItem(std::string identifier, double size)
    : ClassicExtendedView(std::move(identifier)), m_size(size) {
}

std::shared_ptr<ui::View> TarvelIconBarItem::makeExtendedView() {
    // Room for the cube turned to its three-quarter view.
    const double r = std::ceil(m_size * 1.6 * 0.5);
    // For size 48 the half side is 38.4, rounded up to 39, so the view is 78 points square.
    auto cube = TarvelIconView::create(ui::Rect(0, 0, 2 * r, 2 * r), m_size, 2);
    if (!title())
        cube->setSublayerTransform3D(offset(true));
    return cube;
}

void TarvelIconBarItem::updateIconOffset() {
    // Sets one transform or the other, so a title given later also lifts a lowered cube back.
    extendedView()->setSublayerTransform3D(offset(isBlank(title())));
}

void TarvelIconBarItem::faceDidChange() {
    ClassicExtendedView::faceDidChange();
    const auto cube = extendedView();
    cube->setBackgroundColor(face(*cube)->navigationBar.image);
}

// A pull of 25 gives alpha 0.75, and 100 or more gives 0; a negative pull stays at 1.
void TarvelIconBarItem::didOverscroll(double overscroll) {
    // The root's alpha is the cube's turn, so the pull flattens the cube to its front.
    extendedView()->root()->setAlpha(std::clamp(1 - overscroll / kOverscrollSpan, 0.0, 1.0));
}

} // namespace tarvel::corekit::nav
