/*
 * Turns an article's picture address into what the row shows. setImageUrl settles the address and
 * whether it names an icon or a web picture, then loadImage blanks the view and asks the icon
 * renderer or the image loader. Both answers hold the view weakly and reach showPicture on the
 * main queue, where the address is compared with m_imageUrl, so an answer for an address the row
 * has left is dropped. Web pictures are scaled and tinted before that hop, with colours read from
 * the face beforehand. The tint is part of the pixels, so a face change runs the same path again.
 */
#include "web/ThumbnailView.h"

#include <algorithm>
#include <cmath>

#include "appcore/Flags.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/PixelFilters.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/text/URLString.h"
#include "platform/ui/ViewController.h"
#include "web/ImageLoader_Thumbnail.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconDrawing.h"
#include "web/SiteIconRenderer.h"

namespace tarvel::web {
namespace {

using corekit::CoreFace;

// The material is optional, and a face without one counts as plain. The answer picks the tinting
// branch below and also lets a thumbnail stand at full opacity.
bool isVibrant(const CoreFace::Background& background) {
    return background.material && (*background.material == CoreFace::Material::sidebar ||
                                   *background.material == CoreFace::Material::selection);
}

// The tint that keeps a thumbnail from standing out of its face.
ui::ImageRef tinted(const ui::ImageRef& image, bool vibrant, bool dark, const ui::Color& background) {
    namespace filters = corekit::filterImagePixels;
    // A dark face gets the lighter grey (0.7) and a light face the darker one (0.3), both with
    // alpha 0.85. The filter is then picked by the brightness of that tint, not by the face's own.
    if (vibrant) {
        const ui::Color tint = dark ? ui::Color::grey(0.7, 0.85) : ui::Color::grey(0.3, 0.85);
        return corekit::brightness(tint) < 0.5 ? filters::luminanceToAlpha(tint, image) : filters::lighten(tint, image);
    }
    // On a plain face the background's own red, green and blue become the limits, so the result
    // depends on the exact colour and not just on dark or light.
    const auto c = background.rgba();
    return dark ? filters::clampMin(background, image, c.red, c.green, c.blue)
                : filters::clampMax(background, image, c.red, c.green, c.blue);
}

} // namespace

// Shows one picture filling its bounds with its aspect kept, the excess cut off.
class ThumbnailView::PictureLayer final : public corekit::CoreLayer {
public:
    const ui::ImageRef& picture() const { return m_picture; }
    void setPicture(ui::ImageRef picture) {
        m_picture = std::move(picture);
        setNeedsDisplay();
    }
    void drawInContext(ui::GraphicsContext& context) override {
        if (!m_picture || m_picture->isEmpty())
            return;
        const ui::Rect box = bounds();
        const double w = m_picture->pixelWidth(), h = m_picture->pixelHeight();
        // The larger of the two ratios makes the picture cover the box on both sides. A 600 × 400
        // picture in a 100 × 100 box gives 0.17 and 0.25, so it is drawn 150 × 100 from x = -25,
        // and the clip cuts 25 from the left and right.
        const double fill = std::max(box.size.width / w, box.size.height / h);
        const ui::Size size(w * fill, h * fill);
        context.save();
        context.clipToRect(box);
        context.drawImage(*m_picture,
                          ui::Rect(box.origin.x + (box.size.width - size.width) / 2,
                                   box.origin.y + (box.size.height - size.height) / 2, size.width, size.height));
        context.restore();
    }

private:
    ui::ImageRef m_picture;
};

std::shared_ptr<ThumbnailView> ThumbnailView::create() {
    return create(ImageLoader::sharedPointer(), SiteIconRenderer::sharedPointer());
}

std::shared_ptr<ThumbnailView> ThumbnailView::create(std::shared_ptr<ImageLoader> loader,
                                                     std::shared_ptr<SiteIconRenderer> renderer) {
    auto view = std::make_shared<ThumbnailView>(std::move(loader), std::move(renderer));
    // The picture layer is attached here and not in the constructor, so a view built through the
    // constructor alone holds the layer but does not have it as a sublayer.
    view->addSublayer(view->m_imageLayer);
    return view;
}

ThumbnailView::ThumbnailView(std::shared_ptr<ImageLoader> loader, std::shared_ptr<SiteIconRenderer> renderer)
    : m_loader(std::move(loader)), m_renderer(std::move(renderer)), m_imageLayer(std::make_shared<PictureLayer>()) {
    // The view starts invisible; updateOpacity, reached through loadImage or faceDidChange, gives
    // it its real opacity.
    setOpacity(0);
    setCornerRadius(kCornerRadius);
    setMasksToBounds(true);
    m_imageLayer->setContentsGravity(ui::ContentsGravity::resizeAspectFill);
    m_imageLayer->setMasksToBounds(true);
}

ThumbnailView::~ThumbnailView() {
    // Callbacks still on their way hold a weak pointer, so after this they find no view and
    // return.
    if (m_fetcher)
        m_fetcher->cancel();
}

std::shared_ptr<corekit::CoreLayer> ThumbnailView::imageLayer() const {
    return m_imageLayer;
}

const ui::ImageRef& ThumbnailView::shownImage() const {
    return m_imageLayer->picture();
}

std::shared_ptr<CoreFace> ThumbnailView::face() const {
    return corekit::Appearance::current()->items;
}

void ThumbnailView::setFrame(ui::Rect frame) {
    CoreLayer::setFrame(frame);
    if (m_imageLayer->frame() != bounds())
        m_imageLayer->setFrame(bounds());
}

std::optional<ui::Size> ThumbnailView::displayPixelSize(ui::Size pixels) {
    const double w = std::max(1.0, pixels.width), h = std::max(1.0, pixels.height);
    // Both sides are at least 1 by now, so the division is sound even for a 0 × 0 picture. 1000 ×
    // 200 is exactly 5 and passes; 1001 × 200 is refused.
    if (std::max(w, h) / std::min(w, h) > kMaximumAspectRatio)
        return std::nullopt;
    if (w <= kMaximumWidth && h <= kMaximumHeight)
        return ui::Size(std::floor(w), std::floor(h));
    // The side that is relatively short is set to its maximum and the other runs over, so the box
    // is covered. 1000 × 1000 becomes 542 × 542; 1000 × 500 has ratio 2, above 1.78, and becomes
    // 608 × 304.
    if (w / h <= kMaximumWidth / kMaximumHeight)
        return ui::Size(kMaximumWidth, std::floor(kMaximumWidth * h / w));
    return ui::Size(std::floor(kMaximumHeight * w / h), kMaximumHeight);
}

// Works from its arguments alone, since the loader calls it away from the main thread, when the
// view may already be gone.
ui::ImageRef ThumbnailView::preparedPicture(const ui::Image& image, bool vibrant, bool dark,
                                            const ui::Color& background) {
    const auto size = displayPixelSize(ui::Size(image.pixelWidth(), image.pixelHeight()));
    if (!size)
        return nullptr;
    IconCanvas canvas(*size, 1);
    canvas.context().drawImage(image, canvas.bounds());
    return tinted(canvas.image(), vibrant, dark, background);
}

void ThumbnailView::setImageUrl(std::optional<std::string> imageUrl, const std::optional<std::string>& articleLink) {
    if (imageUrl && imageUrl->starts_with('/') && *imageUrl != SiteIconRenderer::kPlaceholderPath &&
        !m_renderer->cache()->isInsideIconFolders(*imageUrl)) {
        // A feed's root-relative picture: a web address of the article's site, never a local file.
        const std::string site = articleLink ? urlSchemeAndHost(*articleLink) : std::string();
        const auto scheme = site.find("://");
        if (scheme == std::string::npos)
            imageUrl.reset();
        else if (imageUrl->starts_with("//"))
            imageUrl = site.substr(0, scheme + 1) + *imageUrl;
        else
            imageUrl = site + *imageUrl;
    }
    m_imageUrl = std::move(imageUrl);
    m_isFavicon = false;
    if (m_imageUrl) {
        // Relies on the step above: an address that still starts with a slash here is the
        // placeholder or lies in the icon folders.
        m_isFavicon = m_imageUrl->starts_with('/');
        if (m_isFavicon)
            setBackgroundColor(std::nullopt);
        else
            setBackgroundColor(face()->cell.image.normal.withAlpha(0.1));
    }
    loadImage();
}

void ThumbnailView::updateOpacity() {
    setOpacity(m_isFavicon || isVibrant(face()->background) ? 1.0f : 0.85f);
}

void ThumbnailView::loadImage() {
    if (m_fetcher)
        m_fetcher->cancel();
    m_image = nullptr;
    updateOpacity();
    if (!m_imageUrl || m_imageUrl->empty()) {
        m_imageLayer->setPicture(nullptr);
        // A fade may still be running from an earlier picture; it is cancelled before the opacity
        // is set to 0.
        corekit::anim::AnimatableViewAnimator(m_imageLayer).setAlpha(corekit::anim::cancelAnimationValue<double>());
        m_imageLayer->setOpacity(0);
        setHidden(true);
        return;
    }
    m_imageLayer->setOpacity(0);
    setHidden(false);
    // A copy, because m_imageUrl can change before an answer arrives, and the callbacks compare
    // the two.
    const std::string address = *m_imageUrl;
    std::weak_ptr<ThumbnailView> weak = std::static_pointer_cast<ThumbnailView>(shared_from_this());
    if (m_isFavicon) {
        m_renderer->touchIcon(
            address, face(),
            [weak](const std::shared_ptr<CoreFace>& madeFor, const std::string& path, const ui::ImageRef& icon) {
                auto self = weak.lock();
                // An icon is made for one face, so an answer for a face that is no longer current
                // is dropped even when the address still matches.
                if (!self || madeFor->name != self->face()->name)
                    return;
                if (!self->m_imageUrl || *self->m_imageUrl != path)
                    return;
                self->m_image = icon;
                if (!icon || icon->isEmpty())
                    return;
                // The icon is shown on a later turn of the main queue. The address may change in
                // between, so showPicture compares it again.
                platform::MainQueue::async([weak, icon, path] {
                    if (auto view = weak.lock())
                        view->showPicture(icon, path);
                });
            });
        return;
    }
    const auto shown = face(); // held while its background is read
    const auto& background = shown->background;
    const bool vibrant = isVibrant(background);
    const bool dark = corekit::brightness(background.color) < 0.5;
    // Decoded no larger than the box it fills, sized and tinted on the loader's thread; only the comparison with the
    // address and the result touch the view.
    m_fetcher = ImageLoader::Thumbnail::start(
        m_loader, address, std::nullopt,
        [weak, address, vibrant, dark, color = background.color](ui::ImageRef image, std::optional<Error>) {
            if (!image)
                return;
            auto picture = preparedPicture(*image, vibrant, dark, color);
            if (!picture)
                return; // a strip of a picture: not shown
            // Only the scaled picture goes on: a row that held the decoded one kept megabytes for each visible
            // article (a face's change loads it again from the cache).
            platform::MainQueue::async([weak, address, picture] {
                auto self = weak.lock();
                if (!self || !self->m_imageUrl || *self->m_imageUrl != address)
                    return;
                self->m_image = picture;
                self->showPicture(picture, address);
            });
        },
        ui::Size(kMaximumWidth, kMaximumHeight));
}

bool ThumbnailView::shouldFade() const {
    auto parent = superlayer();
    auto* content =
        parent ? dynamic_cast<corekit::tables::CoreTableViewCell::ContentView*>(parent->delegate()) : nullptr;
    auto cell = content ? content->cell() : nullptr;
    if (!cell)
        return false;
    if (auto controller = corekit::viewController(*cell); controller &&
                                                          dynamic_cast<ui::SizeableViewController*>(controller.get()) &&
                                                          corekit::tables::isColumnHidden(*controller))
        return false;
    // Reached for a view inside a table cell whose column is not known to be hidden; a cell that
    // is itself fully transparent gets the picture at once.
    return cell->contentView()->layer()->opacity() > 0;
}

void ThumbnailView::showPicture(const ui::ImageRef& picture, const std::string& address) {
    if (!m_imageUrl || *m_imageUrl != address || !picture || picture->isEmpty())
        return;
    m_imageLayer->setContentsScale(app::currentBackingScale());
    m_imageLayer->setPicture(picture);
    // loadImage left the layer at opacity 0, so both branches end at 1 and differ just in whether
    // the way there is animated.
    if (shouldFade())
        corekit::anim::AnimatableViewAnimator(m_imageLayer).setAlpha(1);
    else
        m_imageLayer->setOpacity(1);
}

void ThumbnailView::faceDidChange() {
    if (m_imageUrl) {
        // The copy is needed because the next call clears m_imageUrl. No article link is passed
        // again: the stored address was already resolved.
        const auto address = m_imageUrl;
        setImageUrl(std::nullopt);
        setImageUrl(address);
    }
    // Without an address nothing is reloaded, yet the new face may differ in vibrancy, so the
    // opacity is still brought up to date.
    updateOpacity();
}

} // namespace tarvel::web
