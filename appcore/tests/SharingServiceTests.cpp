/*
 * Checks the sharing services one by one: their ids, titles, images and handlers, the mail link,
 * and how the images look once painted. One table of built-in services feeds both the property
 * test and the icon sheet, so a row added there is covered by both. Images are judged by reading
 * cairo pixels directly, after flushing the surface. The fixture sets a global backing scale of 2
 * before each test and returns it to 1, since images are drawn at the scale current when they are
 * made.
 */
#include <functional>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "appcore/SharingService.h"
#include "appcore/SystemSharingRegistry.h"
#include "appcore/tests/SharingTestSupport.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ImageDrawing.h"

namespace tarvel::app {
namespace {

using Factory = std::function<std::shared_ptr<SharingService>(SharingService::Handler)>;

// One row of expectations for a service that can be made from nothing but a handler.
struct BuiltIn {
    const char* name;
    // Factories that need more than a handler are wrapped in a lambda that fixes the other
    // arguments, so each row can be called the same way.
    Factory make;
    const char* identifier;
    const char* title; // none: checked elsewhere
    // Says whether a separate toolbar image exists. It is not the same as canBeShownInToolbar(),
    // which is expected to be true for each row.
    bool toolbar;
};

// Built on the first call and shared afterwards. The rows hold factories and not services, so each
// test makes its own services at its own backing scale.
const std::vector<BuiltIn>& builtIns() {
    static const std::vector<BuiltIn> all{
        {"link service", [](auto h) { return SharingService::linkService("x.CopyImage", "Copy Image", h); },
         "x.CopyImage", "Copy Image", false},
        {"copy link", SharingService::copyLink, "com.tarvelapp.internal.CopyLink", "Copy Link", true},
        {"download", [](auto h) { return SharingService::downloadService("x.Download", "Download Video", h); },
         "x.Download", "Download Video", false},
        {"view image", SharingService::viewImage, "com.tarvelapp.internal.ViewImage", "View Image", false},
        {"save image", SharingService::saveImage, "com.tarvelapp.internal.SaveImage", nullptr, false},
        {"read later", SharingService::readLater, "com.tarvelapp.internal.ReadLater", "Add to Read Later", true},
        {"instapaper", SharingService::instapaper, "com.tarvelapp.internal.Instapaper", "Add to Instapaper", true},
        {"pocket", SharingService::pocket, "com.tarvelapp.internal.Pocket", "Add to Pocket", true},
        {"reading list", SharingService::readingList, "com.tarvelapp.internal.ReadingList", "Add to Reading List",
         true},
        {"read", SharingService::markRead, "com.tarvelapp.internal.item.read", "Read", false},
        {"unread", SharingService::markUnread, "com.tarvelapp.internal.item.unread", "Unread", false},
        {"star", SharingService::star, "com.tarvelapp.internal.item.star", "Star", false},
        {"unstar", SharingService::unstar, "com.tarvelapp.internal.item.unstar", "Unstar", false},
        {"above", SharingService::markAboveRead, "com.tarvelapp.internal.items.read-above", "Mark above as read",
         false},
        {"below", SharingService::markBelowRead, "com.tarvelapp.internal.items.read-below", "Mark below as read",
         false},
    };
    return all;
}

// The alpha of an image's pixel at a point, 0...1.
double alphaAt(const ui::Image& image, double x, double y) {
    cairo_surface_t* surface = image.surface();
    if (!surface)
        return 0;
    // Cairo may hold back drawing; flushing is required before the pixel memory is read directly.
    cairo_surface_flush(surface);
    // Pixels per point. A 21 point image with 42 pixels gives 2, so the point (10.5, 10.5) falls
    // on pixel (21, 21).
    const double scale = image.pixelWidth() / image.size().width;
    const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    // Points outside the image count as fully transparent, which also keeps the read below inside
    // the buffer.
    if (px < 0 || py < 0 || px >= image.pixelWidth() || py >= image.pixelHeight())
        return 0;
    // The stride is in bytes and may exceed the width times four, so the row is found on the byte
    // pointer before it is viewed as 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
    // The top eight bits hold the alpha in cairo's ARGB32 format; this reading is only meaningful
    // for that format.
    return (reinterpret_cast<const std::uint32_t*>(row)[px] >> 24) / 255.0;
}

// Pixels of the image with some paint.
int inkedPixels(const ui::Image& image) {
    int inked = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x)
            if (alphaAt(image, (x + 0.5) * image.size().width / image.pixelWidth(),
                        (y + 0.5) * image.size().height / image.pixelHeight()) > 0.5)
                ++inked;
    return inked;
}

class SharingServiceTest : public testing::Test {
protected:
    void SetUp() override { corekit::setCurrentBackingScale(2); }
    void TearDown() override { corekit::setCurrentBackingScale(1); }
};

TEST_F(SharingServiceTest, BuiltInsKeepTheirIdentifiersTitlesAndImages) {
    for (const auto& b : builtIns()) {
        SCOPED_TRACE(b.name);
        int ran = 0;
        auto service = b.make([&] { ++ran; });
        EXPECT_EQ(service->identifier(), b.identifier);
        // Only the save entry has no title in the table, because its title depends on the name of
        // the downloads folder.
        if (b.title) {
            EXPECT_EQ(service->title(), b.title);
        }
        EXPECT_FALSE(service->supportsRecipients());
        EXPECT_TRUE(service->canBeShownInToolbar());
        // Stops the test here when the image is missing, as the lines after it dereference the
        // pointer.
        ASSERT_NE(service->image(), nullptr);
        EXPECT_EQ(service->image()->size(), (ui::Size{21, 21}));
        EXPECT_EQ(service->image()->pixelWidth(), 42) << "drawn at the backing scale of the moment";
        EXPECT_GT(inkedPixels(*service->image()), 20) << "a glyph is drawn";
        // Compares in both directions: a missing toolbar image fails, and so does one that the
        // table does not announce.
        EXPECT_EQ(service->toolbarImage() != nullptr, b.toolbar);
        if (b.toolbar) {
            EXPECT_EQ(service->toolbarImage()->size(), (ui::Size{34, 34}));
            EXPECT_TRUE(service->notificationText().has_value());
        }
        // The handler must run exactly once, even with no items. The counter is new for each row,
        // so one service cannot hide another's failure.
        service->perform({});
        EXPECT_EQ(ran, 1);
    }
    EXPECT_EQ(SharingService::copyLink({})->notificationText(), "Copied");
    EXPECT_EQ(SharingService::pocket({})->notificationText(), "Pocket");
}

TEST_F(SharingServiceTest, SeparatorIsTitledDashWithAnEmptyImageAndDoesNothing) {
    auto separator = SharingService::separator();
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(separator->title(), "-");
    EXPECT_EQ(separator->identifier(), "com.tarvelapp.internal.separator");
    // The image exists but is empty, so callers can read it without a null check, while the
    // alternate image is null.
    EXPECT_TRUE(separator->image()->isEmpty());
    EXPECT_EQ(separator->alternateImage(), nullptr);
    separator->perform({}); // nothing to run, nothing to crash
}

TEST_F(SharingServiceTest, SaveImageNamesTheDownloadsFolderLiterally) {
    EXPECT_EQ(SharingService::saveImageTitle(std::nullopt), "Save Image");
    // An empty folder name is treated like none at all; otherwise the title would end in a pair of
    // empty quotes.
    EXPECT_EQ(SharingService::saveImageTitle(std::string()), "Save Image");
    EXPECT_EQ(SharingService::saveImageTitle(std::string("Downloads")), "Save Image to \"Downloads\"");
    EXPECT_EQ(SharingService::saveImageTitle(std::string("%@ %s")), "Save Image to \"%@ %s\"");
}

TEST_F(SharingServiceTest, ReadAndUnreadShareOneShapeAndDifferOnlyInFill) {
    auto read = SharingService::markRead({})->image();
    auto unread = SharingService::markUnread({})->image();
    // 10.5 is the centre of the 21 point image, where an outline leaves a hole and a filled shape
    // has paint. The limits 0.2 and 0.8 leave room for soft edges.
    EXPECT_LT(alphaAt(*read, 10.5, 10.5), 0.2) << "the outlined circle is hollow";
    EXPECT_GT(alphaAt(*unread, 10.5, 10.5), 0.8) << "the filled circle is not";
    auto star = SharingService::star({})->image();
    auto unstar = SharingService::unstar({})->image();
    // For the star the amount of paint is compared instead: the filled shape covers more pixels
    // than the outline.
    EXPECT_GT(inkedPixels(*star), inkedPixels(*unstar));
}

TEST_F(SharingServiceTest, EmailLinkEscapesTheTitleAndAddressAsQueryValues) {
    // Left unescaped, the "&" in the title would end the subject and "?cc=" could be read as
    // another mail field. The percent sign itself becomes %25.
    EXPECT_EQ(
        emailLinkURI("https://example.com/a?b=1&c=2", std::string("Tom & Jerry?cc=x@y %@")),
        "mailto:?subject=Tom%20%26%20Jerry%3Fcc%3Dx%40y%20%25%40&body=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2");
    // Without a title the subject key is left out altogether, so the body directly follows the
    // question mark.
    EXPECT_EQ(emailLinkURI("https://example.com/", std::nullopt), "mailto:?body=https%3A%2F%2Fexample.com%2F");

    test::FakeApps apps;
    // Declared after the fake it refers to, so it is destroyed first and never outlives it.
    AppInfoProvider::Override installed{apps};
    auto& registry = SystemSharingRegistry::shared();
    // The registry is shared by the whole process, so it is emptied both before use and at the
    // end.
    registry.removeAll();
    registry.registerProductServices();
    EXPECT_TRUE(registry.services({ShareItem::string("text only")}).empty()) << "mail needs an address";
    auto services = registry.services({ShareItem::address("https://example.com/")});
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0]->title(), "Email Link");
    EXPECT_TRUE(services[0]->supportsRecipients());
    // The subject set here reappears in the launched address, ahead of the body.
    services[0]->setSubject("Hello");
    services[0]->perform({ShareItem::address("https://example.com/")});
    EXPECT_EQ(apps.launches,
              std::vector<std::string>{"default mailto:?subject=Hello&body=https%3A%2F%2Fexample.com%2F"});

    // Without a mail program the person hears so, with the link to copy; a launch that worked says nothing.
    auto environment = std::make_shared<test::FakeShareEnvironment>();
    ShareEnvironment::install(environment);
    // The launch still succeeds at this point, so the environment must hear nothing. Only after
    // defaultLaunches is turned off does the same call report the missing mail program.
    services[0]->perform({ShareItem::address("https://example.com/")});
    EXPECT_TRUE(environment->calls.empty());
    apps.defaultLaunches = false;
    services[0]->perform({ShareItem::address("https://example.com/")});
    EXPECT_EQ(environment->calls, std::vector<std::string>{"no mail https://example.com/"});
    ShareEnvironment::install(nullptr);
    registry.removeAll();
}

// Every built-in menu image and toolbar image on one sheet, tinted as a list draws them.
TEST_F(SharingServiceTest, IconSheetShowsEveryGlyph) {
    std::vector<std::pair<std::string, ui::ImageRef>> images;
    for (const auto& b : builtIns()) {
        // The empty handler is fine because the services are only asked for their images and never
        // performed.
        auto service = b.make({});
        images.emplace_back(b.name, service->image());
        if (service->toolbarImage())
            images.emplace_back(std::string(b.name) + " (toolbar)", service->toolbarImage());
    }
    // Larger than the 34 point toolbar images, which leaves a margin of 5 points, so a glyph
    // cannot spill into its neighbour's cell.
    constexpr double kCell = 44;
    constexpr int kColumns = 5;
    // Rounds up so that a partly filled last row still gets space. The current table gives 15 menu
    // and 5 toolbar images: (20 + 4) / 5 = 4 rows.
    const int rows = static_cast<int>((images.size() + kColumns - 1) / kColumns);
    const auto ink = ui::Color::sRGB(0.15, 0.2, 0.45);
    auto sheet = corekit::makeImage({kCell * kColumns, kCell * rows}, 2, [&](ui::GraphicsContext& context) {
        context.setFillColor(ui::Color::white());
        context.fillRect({0, 0, kCell * kColumns, kCell * rows});
        for (std::size_t i = 0; i < images.size(); ++i) {
            const auto& image = *images[i].second;
            // Cells fill row by row: image 7 is in column 2 of row 1, at (88, 44).
            const ui::Rect cell{kCell * static_cast<double>(i % kColumns), kCell * static_cast<double>(i / kColumns),
                                kCell, kCell};
            // Centres the image at its natural size. A 21 point image starts 11.5 points into the
            // cell, which is a whole 23 pixels at scale 2.
            const ui::Rect at{cell.midX() - image.size().width / 2, cell.midY() - image.size().height / 2,
                              image.size().width, image.size().height};
            corekit::drawTintedImage(context, image, at, ink);
        }
    });
    // Writes the sheet into the working directory for viewing, so that directory has to be
    // writable for the test to pass.
    ASSERT_EQ(cairo_surface_write_to_png(sheet->surface(), "share-icons.png"), CAIRO_STATUS_SUCCESS);

    // Each glyph's cell holds the tint where the glyph has paint: the darkest pixel of the cell is the ink.
    cairo_surface_flush(sheet->surface());
    const auto* data = cairo_image_surface_get_data(sheet->surface());
    const int stride = cairo_image_surface_get_stride(sheet->surface());
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i].first);
        // The factor 2 is the scale the sheet was made with and must change along with it. A cell
        // is 88 pixels wide, so image 7 starts at pixel (176, 88).
        const int x0 = static_cast<int>(i % kColumns) * static_cast<int>(kCell) * 2;
        const int y0 = static_cast<int>(i / kColumns) * static_cast<int>(kCell) * 2;
        int inked = 0;
        for (int y = y0; y < y0 + kCell * 2; ++y)
            for (int x = x0; x < x0 + kCell * 2; ++x) {
                const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                const int red = (pixel >> 16) & 0xff, blue = pixel & 0xff;
                // The ink is about 38 in red and 115 in blue, so it passes both limits. White
                // fails on red, and a glyph left black fails on blue.
                if (red < 60 && blue > 90) // the tint, not white and not grey
                    ++inked;
            }
        // A low bar out of the 88 by 88 pixels in a cell, so that thin outlines pass while an
        // empty or untinted cell does not.
        EXPECT_GT(inked, 40) << "the glyph shows in the tint inside its cell";
    }
}

} // namespace
} // namespace tarvel::app
