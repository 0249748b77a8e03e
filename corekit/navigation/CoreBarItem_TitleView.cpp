/*
 * Makes the picture that stands above a bar title and colours it from the current face. create()
 * adds the container after construction, and faceDidChange then sets or clears the tint on the
 * picture made by makeExtendedView.
 */
#include "corekit/navigation/CoreBarItem_TitleView.h"

#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"

namespace tarvel::corekit::nav {

std::shared_ptr<CoreBarItem::TitleView> CoreBarItem::TitleView::create(std::string identifier, double size,
                                                                       bool imageTinting) {
    auto item = std::make_shared<TitleView>(std::move(identifier), size, imageTinting);
    item->makeContainer();
    return item;
}

CoreBarItem::TitleView::TitleView(std::string identifier, double size, bool imageTinting)
    : ClassicExtendedView(std::move(identifier)), m_size(size), m_imageTinting(imageTinting) {
}

std::shared_ptr<ui::View> CoreBarItem::TitleView::makeExtendedView() {
    auto picture = CoreImageView::create(ui::Rect(0, 0, m_size, m_size));
    picture->setVerticalAlignment(ImageAlignment::trailing);
    return picture;
}

void CoreBarItem::TitleView::faceDidChange() {
    ClassicExtendedView::faceDidChange();
    const auto picture = extendedView();
    // setImageTinting only stores the flag, so a change shows at the next faceDidChange. Clearing
    // the colour matters when tinting was on before.
    if (m_imageTinting)
        picture->setColor(face(*picture)->navigationBar.image);
    else
        picture->setColor(std::nullopt);
    picture->setNeedsDisplay();
}

} // namespace tarvel::corekit::nav
