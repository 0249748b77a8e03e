/*
 * Makes the entries of the share list and draws their pictures. The named factories settle an
 * entry's identifier, title and images and pass through create(), which stores a handler; system()
 * instead stores a performer and a test of the items. Which of the two was stored decides the path
 * later: perform() goes to the performer if there is one and otherwise to the handler. Titles are
 * translated and pictures requested when a service is made, so a finished service keeps the
 * wording and images it was built with.
 */
#include "appcore/SharingService.h"

#include <glib.h>

#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Icons.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/Shape.h"
#include "corekit/base/String.h"
#include "platform/foundation/Localization.h"

namespace tarvel::app {
namespace {

using platform::localizedString;
using sharingImages::Glyph;

// Asks for a square image at the backing scale current at the call. The inner lambda holds `size`
// and `draw` by reference, so it may run only while this call lasts. Fill and stroke start out
// black, which lets the drawing helpers leave colours alone.
ui::ImageRef drawn(double size, const std::function<void(ui::GraphicsContext&, ui::Rect)>& draw) {
    return corekit::makeImage(ui::Size{size, size}, corekit::currentBackingScale(), [&](ui::GraphicsContext& context) {
        context.setFillColor(ui::Color::black());
        context.setStrokeColor(ui::Color::black());
        draw(context, ui::Rect{0, 0, size, size});
    });
}

// The arrow is a text character, set in bold and centred on a line laid out within the box.
// Neither this function nor the text drawing is handed a context, so call it from inside the
// callback given to drawn().
void drawArrow(ui::Rect box, std::string_view arrow) {
    auto font = corekit::fonts::systemFont(17, ui::FontWeight::bold, false);
    const ui::Rect line = corekit::stackedTextRect({font}, std::nullopt, box);
    corekit::String::draw(arrow, line, *font, ui::Color::black(), 1, std::nullopt, corekit::TextAlignment::center);
}

// The coordinates are absolute and ignore the box: two corner brackets, at (4, 17) and (17, 4),
// joined by a diagonal. A change of kMenuSize would not scale or recentre this glyph, unlike the
// envelope, which is measured from its box.
void drawExpand(ui::GraphicsContext& context) {
    corekit::icons::setLineWidth(context, 2);
    corekit::icons::strokeLine(context, {{4, 12}, {4, 17}, {9, 17}});
    corekit::icons::strokeLine(context, {{12, 4}, {17, 4}, {17, 9}});
    corekit::icons::strokeLine(context, {{4, 17}, {17, 4}});
}

// A letter's outline with its flap, for the mail service.
void drawEnvelope(ui::GraphicsContext& context, ui::Rect box) {
    // The insets are fixed, so the body grows with the box: a box of 20 by 20 at the origin gives
    // a body of 13 by 9 at (3.5, 5.5).
    const ui::Rect body{box.minX() + 3.5, box.minY() + 5.5, box.width() - 7, box.height() - 11};
    context.setLineWidth(1.5);
    context.setLineJoin(ui::GraphicsContext::LineJoin::round);
    context.setLineCap(ui::GraphicsContext::LineCap::round);
    ui::Path outline;
    outline.addRoundedRect(body, 1.5, 1.5);
    context.strokePath(outline);
    ui::Path flap;
    // The flap starts and ends half a point inside the body's corners and its tip lies one point
    // past the middle. With the 13 by 9 body at (3.5, 5.5) it runs (4, 6), (10, 11), (16, 6).
    flap.moveTo({body.minX() + 0.5, body.minY() + 0.5});
    flap.lineTo({body.midX(), body.midY() + 1});
    flap.lineTo({body.maxX() - 0.5, body.minY() + 0.5});
    context.strokePath(flap);
}

// Without a ratio the icon function is called in its shorter form and uses its own default; menu
// images pass a ratio, toolbar images do not. A glyph without a case here draws nothing, which
// leaves a blank image.
void drawServiceIcon(ui::GraphicsContext& context, ui::Rect box, Glyph glyph, std::optional<double> ratio) {
    namespace icons = corekit::icons;
    switch (glyph) {
    case Glyph::link:
        return ratio ? icons::drawLinkIcon(context, box, *ratio) : icons::drawLinkIcon(context, box);
    case Glyph::readLater:
        return ratio ? icons::drawReadLaterIcon(context, box, *ratio) : icons::drawReadLaterIcon(context, box);
    case Glyph::instapaper:
        return ratio ? icons::drawInstapaperIcon(context, box, *ratio) : icons::drawInstapaperIcon(context, box);
    case Glyph::pocket:
        return ratio ? icons::drawPocketIcon(context, box, *ratio) : icons::drawPocketIcon(context, box);
    case Glyph::readingList:
        return ratio ? icons::drawReadingListIcon(context, box, *ratio) : icons::drawReadingListIcon(context, box);
    default:
        return;
    }
}

// Besides giving the icon's ratio in a menu, a value here marks the glyph as one that has a
// toolbar image. A new service glyph therefore needs a case both here and in drawServiceIcon().
std::optional<double> menuRatio(Glyph glyph) {
    switch (glyph) {
    case Glyph::link:
    case Glyph::readLater:
        return 0.5;
    case Glyph::instapaper:
    case Glyph::pocket:
        return 0.8;
    case Glyph::readingList:
        return 0.4;
    default:
        return std::nullopt;
    }
}

std::shared_ptr<SharingService> builtIn(std::string identifier, std::string title, ui::ImageRef image,
                                        ui::ImageRef alternate, SharingService::Handler handler) {
    return SharingService::create(std::move(identifier), std::move(title), std::move(image), std::move(alternate),
                                  std::move(handler));
}

// A service whose menu image is its alternate image too.
std::shared_ptr<SharingService> imaged(std::string identifier, std::string_view title, Glyph glyph,
                                       SharingService::Handler handler) {
    auto image = sharingImages::menuImage(glyph);
    // The title comes in as an untranslated key and is looked up here, so callers must not
    // translate it first.
    return builtIn(std::move(identifier), localizedString(title), image, image, std::move(handler));
}

// The name is appended to the internal prefix to form the identifier, so changing a name changes
// the identifier. Mind the two texts: `title` is a key that imaged() translates, while
// `notification` must arrive already translated.
std::shared_ptr<SharingService> readLaterKind(std::string_view name, std::string_view title, Glyph glyph,
                                              std::string notification, SharingService::Handler handler) {
    auto service = imaged(std::string(kInternalServicePrefix) + std::string(name), title, glyph, std::move(handler));
    service->setToolbarImage(sharingImages::toolbarImage(glyph));
    service->setNotificationText(std::move(notification));
    return service;
}

} // namespace

namespace sharingImages {

ui::ImageRef menuImage(Glyph glyph) {
    return drawn(kMenuSize, [glyph](ui::GraphicsContext& context, ui::Rect box) {
        switch (glyph) {
        case Glyph::downArrowShifted:
            // Only the box moves, by one point along x. Downloading and saving use this variant;
            // marking below as read uses the unshifted arrow.
            return drawArrow(box.offsetBy(-1, 0), "\u2193");
        case Glyph::downArrow:
            return drawArrow(box, "\u2193");
        case Glyph::upArrow:
            return drawArrow(box, "\u2191");
        case Glyph::expand:
            return drawExpand(context);
        case Glyph::envelope:
            return drawEnvelope(context, box);
        case Glyph::circleOutlined:
        case Glyph::circleFilled:
            // One shape serves both glyphs, and the comparison supplies the fill flag: true for
            // circleFilled, false for circleOutlined. The stars below work the same way.
            return corekit::Shape::circle(32, 1.5).draw(box, corekit::ImageAlignment::center,
                                                        glyph == Glyph::circleFilled);
        case Glyph::starOutlined:
        case Glyph::starFilled:
            return corekit::Shape::star(32, 1.5).draw(box, corekit::ImageAlignment::center, glyph == Glyph::starFilled);
        default:
            return drawServiceIcon(context, box, glyph, menuRatio(glyph));
        }
    });
}

ui::ImageRef toolbarImage(Glyph glyph) {
    // The ratio serves only as a membership test here. Arrows, circles, stars, the envelope and
    // the expand glyph have none and get the empty image; the others are drawn at their icon's
    // default ratio.
    if (!menuRatio(glyph))
        return ui::Image::empty();
    return drawn(kToolbarSize, [glyph](ui::GraphicsContext& context, ui::Rect box) {
        drawServiceIcon(context, box, glyph, std::nullopt);
    });
}

} // namespace sharingImages

// Sets only what both kinds of service share. create() and system() assign the callables
// afterwards, and build through make_shared, which needs this constructor to be accessible.
SharingService::SharingService(std::string identifier, std::string title, ui::ImageRef image,
                               ui::ImageRef alternateImage)
    : m_identifier(std::move(identifier)), m_title(std::move(title)), m_image(std::move(image)),
      m_alternateImage(std::move(alternateImage)) {
}

// The handler is later called without arguments, so it must itself capture the link, image or
// article it acts on.
std::shared_ptr<SharingService> SharingService::create(std::string identifier, std::string title, ui::ImageRef image,
                                                       ui::ImageRef alternateImage, Handler handler) {
    auto service = std::make_shared<SharingService>(std::move(identifier), std::move(title), std::move(image),
                                                    std::move(alternateImage));
    service->m_handler = std::move(handler);
    return service;
}

std::shared_ptr<SharingService> SharingService::system(std::string identifier, std::string title, ui::ImageRef image,
                                                       CanPerform canPerform, Performer performer) {
    // The image is copied into both parameters, not moved, because it serves as menu and alternate
    // image alike.
    auto service = std::make_shared<SharingService>(std::move(identifier), std::move(title), image, image);
    service->m_canPerform = std::move(canPerform);
    service->m_performer = std::move(performer);
    return service;
}

// A service without a performer accepts whatever items it is given, even an empty list. With a
// performer, a missing test also means yes; otherwise the test's answer counts.
bool SharingService::canPerform(const ShareItems& items) const {
    if (m_performer)
        return !m_canPerform || m_canPerform(items);
    return true;
}

void SharingService::perform(const ShareItems& items) {
    // A performer takes precedence, and a service that has one never falls through to the handler.
    // Items its test refuses are dropped silently, so a caller that wants to know must ask
    // canPerform() first. The subject reaches the performer only, and has to be set before this
    // call.
    if (m_performer) {
        if (canPerform(items))
            m_performer(items, m_subject);
        return;
    }
    // The items are not passed on. The check matters because calling an empty std::function
    // throws.
    if (m_handler)
        m_handler();
}

std::shared_ptr<SharingService> SharingService::linkService(std::string identifier, std::string title,
                                                            Handler handler) {
    return builtIn(std::move(identifier), std::move(title), sharingImages::menuImage(Glyph::link), ui::Image::empty(),
                   std::move(handler));
}

// Differs from linkService() in having a fixed identifier, a toolbar image and a text to show as
// notification.
std::shared_ptr<SharingService> SharingService::copyLink(Handler handler) {
    auto service = builtIn(std::string(kCopyLinkServiceId), localizedString("Copy Link"),
                           sharingImages::menuImage(Glyph::link), ui::Image::empty(), std::move(handler));
    service->setToolbarImage(sharingImages::toolbarImage(Glyph::link));
    service->setNotificationText(localizedString("Copied"));
    return service;
}

// Separators all carry the same identifier, which is how lists can tell them from real entries.
// The handler does nothing, so performing one has no effect.
std::shared_ptr<SharingService> SharingService::separator() {
    return builtIn(std::string(kSeparatorServiceId), "-", ui::Image::empty(), nullptr, [] {});
}

std::shared_ptr<SharingService> SharingService::downloadService(std::string identifier, std::string title,
                                                                Handler handler) {
    return builtIn(std::move(identifier), std::move(title), sharingImages::menuImage(Glyph::downArrowShifted),
                   ui::Image::empty(), std::move(handler));
}

std::shared_ptr<SharingService> SharingService::viewImage(Handler handler) {
    return imaged("com.tarvelapp.internal.ViewImage", platform::localizable("View Image"), Glyph::expand,
                  std::move(handler));
}

// The folder is looked up on each call, so the title names the downloads folder as it stood when
// this entry was made.
std::shared_ptr<SharingService> SharingService::saveImage(Handler handler) {
    return builtIn("com.tarvelapp.internal.SaveImage", saveImageTitle(downloadsFolderName()),
                   sharingImages::menuImage(Glyph::downArrowShifted), ui::Image::empty(), std::move(handler));
}

std::shared_ptr<SharingService> SharingService::readLater(Handler handler) {
    return readLaterKind("ReadLater", platform::localizable("Add to Read Later"), Glyph::readLater,
                         localizedString("Read Later"), std::move(handler));
}

std::shared_ptr<SharingService> SharingService::instapaper(Handler handler) {
    return readLaterKind("Instapaper", platform::localizable("Add to Instapaper"), Glyph::instapaper,
                         localizedString("Instapaper"), std::move(handler));
}

std::shared_ptr<SharingService> SharingService::pocket(Handler handler) {
    return readLaterKind("Pocket", platform::localizable("Add to Pocket"), Glyph::pocket, localizedString("Pocket"),
                         std::move(handler));
}

std::shared_ptr<SharingService> SharingService::readingList(Handler handler) {
    return readLaterKind("ReadingList", platform::localizable("Add to Reading List"), Glyph::readingList,
                         localizedString("Reading List"), std::move(handler));
}

// For this entry and the next three the picture shows the state the item will have afterwards:
// read is an outlined circle, unread a filled one, starred a filled star, unstarred an outlined
// one.
std::shared_ptr<SharingService> SharingService::markRead(Handler handler) {
    return imaged("com.tarvelapp.internal.item.read", platform::localizable("Read"), Glyph::circleOutlined,
                  std::move(handler));
}

std::shared_ptr<SharingService> SharingService::markUnread(Handler handler) {
    return imaged("com.tarvelapp.internal.item.unread", platform::localizable("Unread"), Glyph::circleFilled,
                  std::move(handler));
}

std::shared_ptr<SharingService> SharingService::star(Handler handler) {
    return imaged("com.tarvelapp.internal.item.star", platform::localizable("Star"), Glyph::starFilled,
                  std::move(handler));
}

std::shared_ptr<SharingService> SharingService::unstar(Handler handler) {
    return imaged("com.tarvelapp.internal.item.unstar", platform::localizable("Unstar"), Glyph::starOutlined,
                  std::move(handler));
}

std::shared_ptr<SharingService> SharingService::markAboveRead(Handler handler) {
    return imaged("com.tarvelapp.internal.items.read-above", platform::localizable("Mark above as read"),
                  Glyph::upArrow, std::move(handler));
}

std::shared_ptr<SharingService> SharingService::markBelowRead(Handler handler) {
    return imaged("com.tarvelapp.internal.items.read-below", platform::localizable("Mark below as read"),
                  Glyph::downArrow, std::move(handler));
}

// A missing and an empty name both give the plain title. In the untranslated wording, "Downloads"
// gives: Save Image to "Downloads".
std::string SharingService::saveImageTitle(const std::optional<std::string>& downloadsFolderName) {
    if (!downloadsFolderName || downloadsFolderName->empty())
        return localizedString("Save Image");
    // The folder's name is put in literally: a name holding "%@" stays as it is.
    return platform::fillingPlaceholder(localizedString("Save Image to \"%@\""), *downloadsFolderName);
}

std::optional<std::string> SharingService::downloadsFolderName() {
    // GLib owns this string, so it must not be freed here. It is null when no downloads folder is
    // configured.
    const char* path = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (!path || !*path)
        return std::nullopt;
    // Gives the last path component converted to UTF-8 for display, so "/data/Downloads" becomes
    // "Downloads". The result is for titles, not for building paths. It is newly allocated, hence
    // the copy into `result` before g_free.
    char* name = g_filename_display_basename(path);
    std::string result = name ? name : "";
    g_free(name);
    if (result.empty())
        return std::nullopt;
    return result;
}

} // namespace tarvel::app
