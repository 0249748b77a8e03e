/*
 * Keeps a label, a status line and a picture in one container and places them by the top spacing
 * of a linked scroll view. The item owns the container, which points back weakly, so neither keeps
 * the other alive in a circle. Creation has two steps: the constructor, then makeContainer, before
 * which the accessors that reach through the container must not be called. After that each frame
 * assignment runs layoutContents, which computes label, status line and picture in that order,
 * each from the one before, sets the fades and last reports the pull to the item.
 */
#include "corekit/navigation/CoreBarItem_ClassicExtendedView.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/CoreFace.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/Fonts.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using Base = CoreBarItem::ClassicExtendedViewBase;
using ContainerView = Base::ContainerView;

const ui::Rect kDefaultViewFrame(0, 0, 320, 480);
const ui::Rect kPlainPictureFrame(0, 0, 100, 100);

// A resisting displacement: about c·|x| for small x, never more than d; with the sign of x.
double rubberBand(double x, double d, double c) {
    // Needs d above 0. For x = 100, d = 152 and c = 0.25 it gives 3800 / 177, about 21.5; the
    // growing divisor is what keeps the result below d.
    const double band = d * c * std::abs(x) / (d + c * std::abs(x));
    return x < 0 ? -band : band;
}

double lineHeight(const std::shared_ptr<const ui::Font>& font) {
    return (font ? font : fonts::preferredFont("body"))->lineHeight();
}

} // namespace

Base::ClassicExtendedViewBase(std::string identifier) : ExtendedView(std::move(identifier)) {
}

// Cannot run in the constructor: it needs shared_from_this and the virtual picture methods of the
// finished class. A makeExtendedView override must give a view of the picture class, or
// setContainer turns the container away.
void Base::makeContainer() {
    setContainer(ContainerView::create(std::static_pointer_cast<Base>(shared_from_this()), kDefaultViewFrame,
                                       kTitleViewDampConstant, kExtendedViewDampConstant));
    applyTitle();
}

// setTitle only stores the text, so a new title reaches the label when this is called.
void Base::applyTitle() {
    m_container->label()->setText(m_title); // redraws only for another text
}

void Base::faceDidChange() {
    const auto current = face(*pictureView());
    m_container->label()->setTextColor(current->navigationBar.title);
    m_container->status()->setTextColor(current->navigationBar.text);
}

void Base::setContainer(std::shared_ptr<ContainerView> container) {
    if (!container || !isPicture(*container->extendedView()))
        return;
    m_container = container;
    // Calls the base version by name; the override below leads back to setContainer and would
    // recurse without end.
    View::setView(std::move(container));
}

void Base::setView(std::shared_ptr<ui::View> view) {
    // A view of another kind becomes null in the cast, and setContainer then keeps the present
    // container.
    setContainer(std::dynamic_pointer_cast<ContainerView>(std::move(view)));
}

std::shared_ptr<ui::View> Base::view() const {
    return m_container;
}

std::shared_ptr<CoreLabel> Base::label() const {
    return m_container->label();
}

std::shared_ptr<CoreStatusView> Base::status() const {
    return m_container->status();
}

std::shared_ptr<ui::View> Base::pictureView() const {
    return m_container->extendedView();
}

std::shared_ptr<tables::CoreScrollView> Base::associatedScrollView() const {
    return m_container->associatedScrollView();
}

void Base::setAssociatedScrollView(const std::shared_ptr<tables::CoreScrollView>& view) {
    // The link lives in the container, where the layout reads it, and not in the base item's
    // field. Setting it moves nothing until the next frame assignment.
    m_container->setAssociatedScrollView(view);
}

std::optional<double> Base::contentWidth() const {
    // A picture 100 wide over text 140 wide gives 140.
    return std::max(pictureView()->frame().width(), label()->currentTextWidth());
}

std::shared_ptr<ContainerView> ContainerView::create(const std::shared_ptr<Base>& item, ui::Rect frame,
                                                     double titleViewDampConstant, double extendedViewDampConstant) {
    auto container = std::make_shared<ContainerView>(frame, titleViewDampConstant, extendedViewDampConstant);
    container->m_extendedView = item->makeExtendedView();
    if (!container->m_extendedView)
        container->m_extendedView = item->makePlainPicture(kPlainPictureFrame);
    container->m_label = CoreLabel::create(kDefaultViewFrame);
    container->m_status = CoreStatusView::create(kDefaultViewFrame);
    // Set before the container is installed in the item; until setContainer has run, the owner
    // test at the end of layoutContents fails and no pull is reported.
    container->m_item = item;
    container->setAutoresizingMask(ui::View::Autoresizing::heightSizable);

    // The picture goes in first, so the label and status line lie above it where they overlap.
    container->addSubview(container->m_extendedView);
    const auto& label = container->m_label;
    label->setFont(fonts::semibold15());
    label->setTextAlignment(TextAlignment::center);
    container->addSubview(label);
    const auto& status = container->m_status;
    status->setFont(fonts::medium9());
    status->setTextAlignment(TextAlignment::center);
    status->setTextTransform(CoreLabel::TextTransform::uppercase);
    if (const auto& inner = status->label()) {
        inner->setTextAlignment(TextAlignment::center);
        inner->setTextTransform(CoreLabel::TextTransform::uppercase);
    }
    container->addSubview(status);
    // The picture may reach beyond the container as the bar grows.
    container->layer()->setMasksToBounds(false);
    return container;
}

ContainerView::ContainerView(ui::Rect frame, double titleDamp, double pictureDamp)
    : CoreKitView(frame), extendedViewDampConstant(pictureDamp), titleViewDampConstant(titleDamp) {
}

void ContainerView::setFrame(ui::Rect frame) {
    // The base must store the frame first, since the layout reads it back. There is no early
    // return for an equal frame, because the scroll view's spacing can change while the frame does
    // not.
    CoreKitView::setFrame(frame);
    layoutContents();
}

void ContainerView::layoutContents() {
    const double scale = screenScale();
    // Rounds down to whole device pixels: at scale 2, 21.47 becomes 21.
    const auto pixelFloor = [scale](double v) { return std::floor(v * scale) / scale; };
    const ui::Rect own = frame();
    const double w = own.width();
    const double hf = own.height();

    double height = hf;
    double barHeight = bounds().height();
    double overscroll = 0;
    double pull = 0;
    if (const auto scrollView = associatedScrollView()) {
        const double v = scrollView->visibleSpacingTop();
        // Height is held at 52 or more for the positions, while barHeight may fall below it and
        // drives only the fade. With v = 100 and a spacing of 80, both are 152 and the overscroll
        // is 20.
        height = std::max(v + kBarHeight, kBarHeight);
        barHeight = v + kBarHeight;
        overscroll = v - scrollView->spacingTop();
        if (overscroll > 0)
            pull = pixelFloor(rubberBand(overscroll, height, extendedViewDampConstant));
        else
            overscroll = 0;
    }

    // Raises the label from the bottom edge as the bar opens: at height 152 and damping 0.25 the
    // lift is 21 at scale 2, so the label starts at 152 - 52 - 21 = 79.
    const double lift =
        height - kBarHeight > 0 ? pixelFloor(rubberBand(height - kBarHeight, height, titleViewDampConstant)) : 0;
    const ui::Rect labelFrame(labelInset.leading, height - kBarHeight - lift,
                              w - labelInset.leading - labelInset.trailing, kBarHeight);
    if (m_label->frame() != labelFrame)
        m_label->setFrame(labelFrame);

    const double lh = lineHeight(m_label->font());
    // Starts half a line below the label's middle, just under a centred line of text: 79 + 26 + 9
    // = 114 for a line height of 18.
    m_status->setFrame(ui::Rect(labelFrame.minX(), labelFrame.minY() + kBarHeight / 2 + lh / 2, labelFrame.width(),
                                lineHeight(m_status->font())));

    // The gap above the title's line, with a tenth of the line height to spare: for 18 it is (52 -
    // 19.8) / 2, floored to 16. The picture's bottom edge sits this far into the label's frame,
    // less the pull.
    const double c = pixelFloor((kBarHeight - 1.1 * lh) / 2);
    const ui::Size size = m_extendedView->frame().size;
    // With imageOnly the frame's own height counts, and neither the label nor the pull moves the
    // picture vertically.
    const double y = imageOnly ? std::floor((hf - size.height) / 2) : c + labelFrame.minY() - size.height - pull;
    const ui::Rect pictureFrame(std::floor(labelFrame.midX() - size.width / 2), y, size.width, size.height);
    if (m_extendedView->frame() != pictureFrame)
        m_extendedView->setFrame(pictureFrame);

    // No lower bound: a bar shorter than 52 keeps its negative opacity, which the renderer clamps.
    const double fade = std::min((barHeight - kBarHeight) / kBarHeight, 1.0);
    m_extendedView->setAlpha(fade);
    m_label->setAlpha(hiddenWhenCollapsed ? fade : 1);
    m_status->setAlpha(hiddenWhenCollapsed ? fade : 1);

    // Only the container the item currently holds reports, so a replaced one stays silent. The
    // call comes last, when all frames and alphas are set; assigning the container's frame from
    // didOverscroll would start the layout again.
    const auto owner = item();
    if (owner && owner->container().get() == this)
        owner->didOverscroll(overscroll);
}

} // namespace tarvel::corekit::nav
