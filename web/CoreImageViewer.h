#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "appcore/CoreApplication.h"
#include "corekit/base/CoreContextShareable.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/ui/Image.h"
#include "web/ImageViewerGeometry.h"

namespace tarvel::app {
class SharingPicker;
}

namespace tarvel::web {

class ImageLoader;

// One image shown large over the main window, grown out of the place it was shown in (a page, the browser, the
// article list) and shrunk back into it on closing. GTK cannot place a window of its own over another, so the panel
// is a layer the host draws over its content with a dimmed backdrop, and the viewer is a view in it whose frame the
// springs drive; the window's content area stands for the screen's visible frame. Thread: main.
class CoreImageViewer : public corekit::CoreKitView, public corekit::CoreContextShareable {
public:
    class ImageView;
    class Panel;
    class ShareButton;
    using StartAction = std::function<void()>;
    using ReadyHandler = std::function<void(StartAction)>;

    // The picture from the loader's cache when its bytes decode (within the size limit), else the one given; none
    // without either.
    static std::shared_ptr<CoreImageViewer> create(std::string imageUrl, ui::ImageRef image,
                                                   const std::shared_ptr<ui::View>& sourceView, ui::Rect sourceRect,
                                                   ImageLoader* loader);
    CoreImageViewer(std::string imageUrl, ui::ImageRef image, const std::shared_ptr<ui::View>& sourceView,
                    ui::Rect sourceRect);

    // Lays the panel over the source's window at the source's visible part and hands the start action to the
    // handler; nothing when the source view or its window is gone.
    void show(ReadyHandler ready);
    void setTitleHidden(bool hidden, bool force);
    void close();

    ui::Size naturalSize() const { return m_naturalSize; }
    const std::string& imageUrl() const { return m_imageUrl; }
    std::shared_ptr<Panel> panel() const { return m_panel.lock(); }
    const std::shared_ptr<ImageView>& contentView() const { return m_contentView; }
    const std::shared_ptr<corekit::CoreKitView>& titlebar() const { return m_titlebar; }
    const std::shared_ptr<corekit::CoreLabel>& sizeLabel() const { return m_sizeLabel; }
    const std::shared_ptr<corekit::CoreLabel>& urlLabel() const { return m_urlLabel; }
    const std::shared_ptr<corekit::CoreButton>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<ShareButton>& shareButton() const { return m_shareButton; }
    std::shared_ptr<ui::View> sourceView() const { return m_sourceView.lock(); }
    ui::Rect sourceRect() const { return m_sourceRect; }
    // The source's part not clipped away by the views around it, in the source's coordinates.
    static ui::Rect visibleSourceRect(const ui::View& view);

    void setFrame(ui::Rect frame) override;
    std::optional<SharingContext> sharingContext() const override;
    // A right-click anywhere on the viewer offers the same share list as the share button, at the pointer.
    void rightMouseDown(const ui::Event& event) override;
    // The share list for the picture and its address: under the view, or at the event's place in it.
    void share(const std::shared_ptr<ui::View>& from, std::optional<ui::Event> event);

private:
    void build(ui::ImageRef image);
    void layoutTitlebar();

    std::shared_ptr<ImageView> m_contentView;
    ui::Size m_naturalSize;
    std::shared_ptr<corekit::CoreKitView> m_titlebar;
    std::shared_ptr<corekit::CoreButton> m_closeButton;
    std::shared_ptr<ShareButton> m_shareButton;
    std::shared_ptr<corekit::CoreLabel> m_sizeLabel;
    std::shared_ptr<corekit::CoreLabel> m_urlLabel;
    std::weak_ptr<ui::View> m_sourceView;
    ui::Rect m_sourceRect;
    std::string m_imageUrl;
    std::weak_ptr<Panel> m_panel;
    std::shared_ptr<app::SharingPicker> m_picker; // the viewer's own, its panel as window
    bool m_titleHidden = true;
};

// The title bar's share button; the context menu reads the image's address from it as from the viewer.
class CoreImageViewer::ShareButton final : public corekit::CoreButton, public corekit::CoreContextShareable {
public:
    void setSharingContext(SharingContext context) { m_sharingContext = std::move(context); }
    std::optional<SharingContext> sharingContext() const override { return m_sharingContext; }

private:
    SharingContext m_sharingContext;
};

// Draws the image stretched to its frame; the frame is kept at the image's ratio.
class CoreImageViewer::ImageView final : public corekit::CoreKitView {
public:
    ImageView(ui::Rect frame, ui::ImageRef image);
    const ui::ImageRef& image() const { return m_image; }
    bool mouseDownCanMoveWindow() const override { return true; }
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    ui::ImageRef m_image;
};

// The layer over the main window holding the viewer: the open and close springs, pinch, smart zoom, keys and clicks.
class CoreImageViewer::Panel final : public corekit::CoreWindow, public app::ImageViewerPanelTarget {
public:
    using Handler = std::function<void(Panel&)>;

    static std::shared_ptr<Panel> create(const std::shared_ptr<corekit::CoreWindow>& host, ui::Size size,
                                         ui::Rect sourceRect);
    Panel(const std::shared_ptr<corekit::CoreWindow>& host, ui::Size size, ui::Rect sourceRect);

    std::shared_ptr<CoreImageViewer> viewer() const { return m_viewer; }
    void setViewer(const std::shared_ptr<CoreImageViewer>& viewer);
    // The viewer's frame in the panel's flipped content coordinates.
    ui::Rect viewerFrame() const;
    void setViewerFrame(ui::Rect frame);
    ui::Rect visibleFrame() const;
    // A rectangle of a view in the main window, in the panel's content coordinates.
    ui::Rect panelRect(const ui::View& view, ui::Rect rect) const;
    ui::Size viewerSize() const { return m_size; }

    // Replaces the default dismissal when the panel is asked to close; must end in dismissToRect.
    Handler shouldCloseHandler;
    // Replaces the default removal at the end of a dismissal; must end in dismiss(animated).
    Handler shouldRemoveHandler;

    // The first request closes, later via the main queue; later requests do nothing.
    void close();
    bool isClosed() const { return m_closed; }
    // Flies back into the rectangle of the view, or without a usable one shrinks and fades in place.
    void dismissToRect(std::optional<ui::Rect> rect, const std::shared_ptr<ui::View>& view);
    void dismiss(bool animated);
    bool isOrderedIn() const { return m_orderedIn; }

    void start(ui::Rect startFrame, ui::Rect fullInitial);
    void smartMagnify();

    bool drawsInParentHost() const override { return m_orderedIn; }
    bool canBecomeMainWindow() const override { return false; }
    bool canBecomeKeyWindow() const override { return true; }
    bool cancelOperation(ui::Responder* sender) override;
    void sendEvent(const ui::Event& event) override;
    void keyDown(const ui::Event& event) override;
    void mouseMoved(const ui::Event& event) override;
    void magnify(const ui::Event& event) override;

private:
    friend class CoreImageViewer;
    void springFrame(ui::Rect target, double stiffness, std::optional<double> dampiness,
                     std::function<void()> completion);
    void removeAfterDismissal();
    void orderOutNow();
    ui::Point flippedLocation(const ui::Event& event) const;
    void updateImageFrame();

    std::weak_ptr<corekit::CoreWindow> m_host;
    std::shared_ptr<CoreImageViewer> m_viewer;
    ui::Size m_size;
    ui::Rect m_sourceRect;
    bool m_preparing = false;
    bool m_closed = false;
    bool m_orderedIn = true;
    bool m_magnifyAnimating = false;
    bool m_ignoresMouseEvents = false;
    std::optional<imageviewer::Pinch> m_pinch;
    std::optional<ui::Rect> m_fullInitial, m_fullTarget, m_startFrame, m_springTarget;
    ui::Rect m_userFrame;
};

} // namespace tarvel::web
