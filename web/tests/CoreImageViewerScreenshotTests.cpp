#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "appcore/CoreApplication.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/HostInput.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "web/CoreImageViewer.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web {
namespace {

const ui::Color kBackdrop = ui::Color::sRGB(0.2, 0.6, 0.9);
const ui::Color kViewerPicture = ui::Color::sRGB(0xD0 / 255.0, 0x40 / 255.0, 0x20 / 255.0);
const ui::Rect kSource{100, 420, 200, 150}; // flipped, in the window's content

class Backdrop final : public ui::ViewController {
public:
    void loadView() override {
        auto view = corekit::CoreKitView::create(ui::Rect(0, 0, 1000, 700));
        view->setBackgroundColor(kBackdrop);
        source = corekit::CoreKitView::create(kSource);
        view->addSubview(source);
        setView(view);
    }
    std::shared_ptr<corekit::CoreKitView> source;
};

ui::Event key(std::u32string characters, std::uint16_t code) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.charactersIgnoringModifiers = std::move(characters);
    event.keyCode = code;
    return event;
}

ui::Event pinch(ui::EventPhase phase, double magnification, ui::Point locationInWindow) {
    ui::Event event;
    event.type = ui::EventType::magnify;
    event.phase = phase;
    event.magnification = magnification;
    event.locationInWindow = locationInWindow;
    return event;
}

class ImageViewerWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        window->setContentViewController(backdrop);
        auto& host = ui::WindowHost::of(window);
        host.show();
        ASSERT_TRUE(tarvel::test::runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == 1000;
        }));
    }
    void TearDown() override {
        springs.settle();
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        tarvel::test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
    }

    // Opens an 800 × 600 picture from the source and lets it settle; the viewer flies back into the source on close.
    std::shared_ptr<CoreImageViewer::Panel> open() {
        auto image = ui::Image::decode(test::pngBytes(800, 600, 0xD04020FF));
        viewer = CoreImageViewer::create("https://www.example.com/pictures/red.png", *image, backdrop->source,
                                         backdrop->source->bounds(), nullptr);
        EXPECT_TRUE(viewer);
        if (!viewer)
            return nullptr;
        std::optional<CoreImageViewer::StartAction> start;
        viewer->show([&](CoreImageViewer::StartAction action) { start = std::move(action); });
        auto panel = viewer->panel();
        EXPECT_TRUE(panel);
        if (!panel)
            return nullptr;
        panel->shouldCloseHandler = [this](CoreImageViewer::Panel& p) {
            ++closeRequests;
            p.dismissToRect(backdrop->source->bounds(), backdrop->source);
        };
        EXPECT_EQ(panel->viewerFrame(), kSource) << "prepared at the source";
        tarvel::test::drainMainQueue();
        EXPECT_TRUE(start);
        if (start)
            (*start)();
        springs.settle();
        return panel;
    }

    tarvel::test::ManualSprings springs;
    std::shared_ptr<corekit::CoreWindow> window = corekit::CoreWindow::create(ui::Rect(0, 0, 1000, 700));
    std::shared_ptr<Backdrop> backdrop = std::make_shared<Backdrop>();
    std::shared_ptr<CoreImageViewer> viewer;
    int closeRequests = 0;
};

TEST_F(ImageViewerWindow, OpensFromTheSourceAndFliesBackIntoItOnEveryClosingKey) {
    const std::vector<std::pair<std::string, ui::Event>> keys = {
        {"Space", key(U" ", ui::keyCode::space)},
        {"Return", key(U"\r", ui::keyCode::returnKey)},
        {"keypad Enter", key(U"\x03", 76)},
        {"Escape", key(U"\x1b", ui::keyCode::escape)},
    };
    for (const auto& [name, event] : keys) {
        closeRequests = 0;
        auto panel = open();
        ASSERT_TRUE(panel) << name;
        EXPECT_EQ(panel->viewerFrame(), ui::Rect(100, 50, 800, 600)) << name << ": natural size, centred";
        EXPECT_EQ(window->childWindows().size(), 1u);
        panel->sendEvent(event);
        panel->close(); // a second close while closing does nothing
        tarvel::test::drainMainQueue();
        EXPECT_EQ(closeRequests, 1) << name;
        EXPECT_TRUE(panel->isClosed());
        springs.settle();
        EXPECT_FALSE(panel->isOrderedIn()) << name;
        EXPECT_TRUE(window->childWindows().empty()) << name;
    }
}

TEST_F(ImageViewerWindow, APinchBelowTheSourceClosesOnReleaseAndAClosedPanelIgnoresPinches) {
    auto panel = open();
    ASSERT_TRUE(panel);
    const ui::Point middle{500, 350}; // window coordinates, y up
    panel->sendEvent(pinch(ui::EventPhase::began, 0, middle));
    panel->sendEvent(pinch(ui::EventPhase::changed, -0.5, middle)); // 400 wide: not below 0.85 × 200
    EXPECT_EQ(panel->viewerFrame(), ui::Rect(300, 200, 400, 300));
    panel->sendEvent(pinch(ui::EventPhase::changed, -0.7, middle)); // 120 wide: armed
    panel->sendEvent(pinch(ui::EventPhase::ended, 0, middle));
    tarvel::test::drainMainQueue();
    EXPECT_EQ(closeRequests, 1);
    const ui::Rect closing = panel->viewerFrame();
    panel->sendEvent(pinch(ui::EventPhase::began, 0, middle));
    panel->sendEvent(pinch(ui::EventPhase::changed, 1, middle));
    EXPECT_EQ(panel->viewerFrame(), closing) << "ignored once closed";
    springs.settle();
    EXPECT_TRUE(window->childWindows().empty());
}

TEST_F(ImageViewerWindow, RealKeyPressesReachThePanelThroughTheApplication) {
    app::CoreApplication application;
    ui::setApplicationEventHandler(
        [&](const ui::Event& event, const std::shared_ptr<ui::Window>& w) { return application.sendEvent(event, w); });
    for (const std::string keyName : {"space", "Return", "Escape"}) {
        closeRequests = 0;
        auto panel = open();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(tarvel::test::xdotool(*window, "key " + keyName)) << keyName;
        EXPECT_TRUE(tarvel::test::runMainUntil([&] { return closeRequests == 1; })) << keyName;
        springs.settle();
        EXPECT_TRUE(window->childWindows().empty()) << keyName;
    }
    ui::setApplicationEventHandler(nullptr);
}

TEST_F(ImageViewerWindow, ASourcePartlyOutOfItsColumnOpensFromTheVisiblePartWithTheImageInPlace) {
    // The column shows the source's lower 100 points; its top 50 lie above the column's edge.
    auto column = corekit::CoreKitView::create(ui::Rect(100, 470, 400, 230));
    backdrop->view()->addSubview(column);
    auto clipped = corekit::CoreKitView::create(ui::Rect(0, -50, 200, 150));
    column->addSubview(clipped);
    EXPECT_EQ(CoreImageViewer::visibleSourceRect(*clipped), ui::Rect(0, 50, 200, 100));
    auto image = ui::Image::decode(test::pngBytes(800, 600, 0xD04020FF));
    viewer = CoreImageViewer::create("https://example.com/b.png", *image, clipped, clipped->bounds(), nullptr);
    ASSERT_TRUE(viewer);
    viewer->show([](CoreImageViewer::StartAction) {});
    auto panel = viewer->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->viewerFrame(), ui::Rect(100, 470, 200, 100));
    EXPECT_EQ(viewer->contentView()->frame(), ui::Rect(0, -50, 200, 150)) << "the whole image, at its place";
    panel->dismiss(false);
    EXPECT_TRUE(window->childWindows().empty());
}

TEST_F(ImageViewerWindow, TheTitleBarFollowsThePointer) {
    auto panel = open();
    ASSERT_TRUE(panel);
    const auto move = [&](ui::Point locationInWindow) {
        ui::Event moved;
        moved.type = ui::EventType::mouseMoved;
        moved.locationInWindow = locationInWindow;
        panel->sendEvent(moved);
        springs.settle();
        return viewer->titlebar()->frame().origin.y;
    };
    EXPECT_EQ(viewer->titlebar()->frame().origin.y, -38) << "out of sight at first";
    EXPECT_EQ(move({500, 640}), 0) << "the pointer in the bar's 38 points at the viewer's top";
    EXPECT_EQ(move({500, 300}), -38);
}

TEST_F(ImageViewerWindow, ADoubleClickOnTheImageCloses) {
    auto panel = open();
    ASSERT_TRUE(panel);
    ui::Event up;
    up.type = ui::EventType::leftMouseUp;
    up.clickCount = 2;
    up.locationInWindow = {500, 300};
    panel->sendEvent(up);
    tarvel::test::drainMainQueue();
    EXPECT_EQ(closeRequests, 1);
}

// Keeps the popovers it is asked to show.
class RecordingPresenter final : public app::SharingPicker::Presenter {
public:
    void showPopover(app::SharingPicker::Popover popover,
                     std::function<void(const std::shared_ptr<app::SharingService>&)> /*chosen*/) override {
        shown.push_back(std::move(popover));
    }
    std::vector<app::SharingPicker::Popover> shown;
};

TEST_F(ImageViewerWindow, TheShareButtonAndARightClickOfferThePictureAndItsAddress) {
    auto presenter = std::make_shared<RecordingPresenter>();
    app::SharingPicker::setPresenter(presenter);
    auto panel = open();
    ASSERT_TRUE(panel);
    viewer->shareButton()->sendActions(corekit::CoreControl::Event::touchUpInside); // as a click does
    tarvel::test::drainMainQueue();
    ui::Event right;
    right.type = ui::EventType::rightMouseDown;
    right.locationInWindow = {500, 300};
    panel->sendEvent(right);
    tarvel::test::drainMainQueue();
    app::SharingPicker::setPresenter(nullptr);

    ASSERT_EQ(presenter->shown.size(), 2u) << "one popover for each";
    EXPECT_EQ(presenter->shown[0].view.lock(), viewer->shareButton()) << "under the button";
    EXPECT_EQ(presenter->shown[1].anchor.size, (ui::Size{1, 1})) << "at the pointer";
    for (const auto& popover : presenter->shown) {
        EXPECT_FALSE(popover.services.empty());
        ASSERT_EQ(popover.items.size(), 2u);
        EXPECT_EQ(popover.items[0].kind, app::ShareItem::Kind::image);
        EXPECT_TRUE(popover.items[0].image);
        EXPECT_EQ(popover.items[1].text, "https://www.example.com/pictures/red.png");
    }
}

TEST_F(ImageViewerWindow, AClickOnTheCloseButtonCloses) {
    auto panel = open();
    ASSERT_TRUE(panel);
    viewer->closeButton()->sendActions(corekit::CoreControl::Event::touchUpInside);
    tarvel::test::drainMainQueue();
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(ImageViewerWindow, ASourceGoneFromTheWindowShrinksAndFadesInPlace) {
    auto panel = open();
    ASSERT_TRUE(panel);
    // The caller's handler still asks to fly back into the source, which has left the window.
    backdrop->source->removeFromSuperview();
    panel->sendEvent(key(U" ", ui::keyCode::space));
    tarvel::test::drainMainQueue();
    springs.settle();
    EXPECT_TRUE(window->childWindows().empty()) << "not left over the window";
}

TEST_F(ImageViewerWindow, ScreenshotShowsThePictureOverTheDimmedWindowUnderTheDarkBar) {
    auto panel = open();
    ASSERT_TRUE(panel);
    EXPECT_EQ(viewer->sizeLabel()->text(), "800 ⨉ 600");
    EXPECT_EQ(viewer->urlLabel()->text(), "example.com/pictures/red.png");
    const auto context = viewer->sharingContext();
    ASSERT_TRUE(context && context->count("image"));
    EXPECT_EQ(std::any_cast<std::string>(context->at("image")), viewer->imageUrl()) << "the share button's context";
    viewer->setTitleHidden(false, false);
    springs.settle();
    auto& host = ui::WindowHost::of(window);
    tarvel::test::waitForFrames(host.host().widget());
    const auto shot = tarvel::test::Screenshot::take(*window, "image_viewer");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the picture's colour", 500, 400, kViewerPicture, 0.02));
    EXPECT_TRUE(shot.shows("the dimmed window", 40, 650, tarvel::test::over(ui::Color::grey(0, 0.2), kBackdrop), 0.02));
    EXPECT_TRUE(shot.shows("the dark bar", 130, 70, corekit::CoreFace::dark()->navigationBar.background.color, 0.03));
}

} // namespace
} // namespace tarvel::web
