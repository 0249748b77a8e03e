#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreLayer.h"
#include "platform/ui/Image.h"
#include "web/ImageLoader.h"

namespace tarvel::corekit {
class CoreFace;
}

namespace tarvel::web {

class SiteIconRenderer;

// The picture of an article row: the article's thumbnail from the web (through the image loader, scaled to fill
// 542 × 304, tinted for the face, faded in when its row is on screen) or its site's icon tile, chosen by the form of
// the address: "/placeholder" and files in the icon folders are icons; another address starting with "/" is taken
// against the article's link, or dropped, so no other local file is ever read. Its face is always the current
// appearance's items face; the row forwards faceDidChange. The full decoded picture stays in `image` for the image
// viewer. Thread: main.
class ThumbnailView final : public corekit::CoreLayer {
public:
    static constexpr double kMaximumWidth = 542;
    static constexpr double kMaximumHeight = 304;
    static constexpr double kMaximumAspectRatio = 5;
    static constexpr double kCornerRadius = 3;

    // Over the shared image loader and site-icon renderer.
    static std::shared_ptr<ThumbnailView> create();
    static std::shared_ptr<ThumbnailView> create(std::shared_ptr<ImageLoader> loader,
                                                 std::shared_ptr<SiteIconRenderer> renderer);
    ThumbnailView(std::shared_ptr<ImageLoader> loader, std::shared_ptr<SiteIconRenderer> renderer);
    ~ThumbnailView() override;

    const std::optional<std::string>& imageUrl() const { return m_imageUrl; }
    // Starts over from the address; `articleLink` resolves a root-relative web address.
    void setImageUrl(std::optional<std::string> imageUrl, const std::optional<std::string>& articleLink = {});
    bool isFavicon() const { return m_isFavicon; }
    // What was loaded for the address: the icon, or the picture as scaled for the row.
    const ui::ImageRef& image() const { return m_image; }
    const std::shared_ptr<ImageLoader::Thumbnail>& fetcher() const { return m_fetcher; }
    std::shared_ptr<corekit::CoreLayer> imageLayer() const;
    // What the picture layer shows: scaled and tinted for a thumbnail, the tile for an icon.
    const ui::ImageRef& shownImage() const;

    void updateOpacity();
    void loadImage();
    void faceDidChange();
    void setFrame(ui::Rect frame) override;

    std::shared_ptr<corekit::CoreFace> face() const;

    // The size a picture of W × H pixels is shown from; none when its ratio exceeds 5.
    static std::optional<ui::Size> displayPixelSize(ui::Size pixels);
    // Any thread: the picture scaled to fill 542 × 304 and tinted for a face's background; none for a strip.
    static ui::ImageRef preparedPicture(const ui::Image& image, bool vibrant, bool dark, const ui::Color& background);

private:
    class PictureLayer;
    void showPicture(const ui::ImageRef& picture, const std::string& address);
    bool shouldFade() const;

    std::shared_ptr<ImageLoader> m_loader;
    std::shared_ptr<SiteIconRenderer> m_renderer;
    std::shared_ptr<PictureLayer> m_imageLayer;
    bool m_isFavicon = false;
    std::shared_ptr<ImageLoader::Thumbnail> m_fetcher;
    ui::ImageRef m_image;
    std::optional<std::string> m_imageUrl;
};

} // namespace tarvel::web
