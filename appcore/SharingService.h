#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Image.h"

namespace tarvel::app {

// One thing a share request hands over: a web address (any absolute address the caller had), an image, or a text.
struct ShareItem {
    enum class Kind { webAddress, image, text };
    Kind kind = Kind::text;
    std::string text; // the address or the text
    ui::ImageRef image;

    static ShareItem address(std::string url) { return {Kind::webAddress, std::move(url), nullptr}; }
    static ShareItem picture(ui::ImageRef image) { return {Kind::image, {}, std::move(image)}; }
    static ShareItem string(std::string text) { return {Kind::text, std::move(text), nullptr}; }
};
using ShareItems = std::vector<ShareItem>;

inline constexpr std::string_view kInternalServicePrefix = "com.tarvelapp.internal.";
inline constexpr std::string_view kBrowserServicePrefix = "com.tarvelapp.browser.";
inline constexpr std::string_view kSeparatorServiceId = "com.tarvelapp.internal.separator";
inline constexpr std::string_view kCopyLinkServiceId = "com.tarvelapp.internal.CopyLink";
inline constexpr std::string_view kReadingListServiceId = "com.tarvelapp.internal.ReadingList";
// The mail service the desktop offers through its mailto: handler; the only one that takes recipients.
inline constexpr std::string_view kEmailLinkServiceId = "com.tarvelapp.system.mail.compose";

// A sharing service: a stable identifier (lists, toolbars and shortcuts know a service by it, never by its title,
// which follows the language), a title, menu images, an optional toolbar image and confirmation text, and what
// performing it does. Built-in services run the closure their creator gave; system services (the registry's) are
// handed the items and a subject. A service titled "-" is a separator. Images are templates: alpha masks that the
// one who draws them tints. Thread: main.
class SharingService final {
public:
    using Handler = std::function<void()>;
    using Performer = std::function<void(const ShareItems& items, const std::optional<std::string>& subject)>;
    using CanPerform = std::function<bool(const ShareItems& items)>;

    // A built-in service: performing it runs the handler, whatever the items.
    static std::shared_ptr<SharingService> create(std::string identifier, std::string title, ui::ImageRef image,
                                                  ui::ImageRef alternateImage, Handler handler);
    // A system service: performing it hands over the items and the subject set on it.
    static std::shared_ptr<SharingService> system(std::string identifier, std::string title, ui::ImageRef image,
                                                  CanPerform canPerform, Performer performer);

    const std::string& identifier() const { return m_identifier; }
    const std::string& title() const { return m_title; }
    const ui::ImageRef& image() const { return m_image; }
    const ui::ImageRef& alternateImage() const { return m_alternateImage; }
    const ui::ImageRef& toolbarImage() const { return m_toolbarImage; }
    void setToolbarImage(ui::ImageRef image) { m_toolbarImage = std::move(image); }
    const std::optional<std::string>& notificationText() const { return m_notificationText; }
    void setNotificationText(std::optional<std::string> text) { m_notificationText = std::move(text); }
    // A browser entry's desktop id, whose icon stands in for an image.
    const std::optional<std::string>& applicationId() const { return m_applicationId; }
    void setApplicationId(std::optional<std::string> desktopId) { m_applicationId = std::move(desktopId); }
    const std::optional<std::string>& subject() const { return m_subject; }
    void setSubject(std::optional<std::string> subject) { m_subject = std::move(subject); }

    bool isSeparator() const { return m_title == "-"; }
    bool isSystem() const { return m_performer != nullptr; }
    bool canBeShownInToolbar() const { return true; }
    bool supportsRecipients() const { return m_identifier == kEmailLinkServiceId; }

    bool canPerform(const ShareItems& items) const;
    void perform(const ShareItems& items);

    // Factories of the built-in services; each handler is its creator's.
    static std::shared_ptr<SharingService> linkService(std::string identifier, std::string title, Handler handler);
    static std::shared_ptr<SharingService> copyLink(Handler handler);
    static std::shared_ptr<SharingService> separator();
    static std::shared_ptr<SharingService> downloadService(std::string identifier, std::string title, Handler handler);
    static std::shared_ptr<SharingService> viewImage(Handler handler);
    static std::shared_ptr<SharingService> saveImage(Handler handler);
    static std::shared_ptr<SharingService> readLater(Handler handler);
    static std::shared_ptr<SharingService> instapaper(Handler handler);
    static std::shared_ptr<SharingService> pocket(Handler handler);
    static std::shared_ptr<SharingService> readingList(Handler handler);
    static std::shared_ptr<SharingService> markRead(Handler handler);
    static std::shared_ptr<SharingService> markUnread(Handler handler);
    static std::shared_ptr<SharingService> star(Handler handler);
    static std::shared_ptr<SharingService> unstar(Handler handler);
    static std::shared_ptr<SharingService> markAboveRead(Handler handler);
    static std::shared_ptr<SharingService> markBelowRead(Handler handler);

    // "Save Image to "<folder>"" with the display name of the user's Downloads folder; "Save Image" without one.
    static std::string saveImageTitle(const std::optional<std::string>& downloadsFolderName);
    static std::optional<std::string> downloadsFolderName();

    SharingService(std::string identifier, std::string title, ui::ImageRef image, ui::ImageRef alternateImage);

private:
    std::string m_identifier;
    std::string m_title;
    ui::ImageRef m_image;
    ui::ImageRef m_alternateImage;
    ui::ImageRef m_toolbarImage;
    std::optional<std::string> m_notificationText;
    std::optional<std::string> m_applicationId;
    std::optional<std::string> m_subject;
    Handler m_handler;
    CanPerform m_canPerform;
    Performer m_performer;
};

using SharingServices = std::vector<std::shared_ptr<SharingService>>;

// The code-drawn template images, black on clear, at the current backing scale: 21-point menu images and 34-point
// toolbar images.
namespace sharingImages {
inline constexpr double kMenuSize = 21;
inline constexpr double kToolbarSize = 34;
enum class Glyph {
    link,
    readLater,
    instapaper,
    pocket,
    readingList,
    downArrow,
    downArrowShifted,
    upArrow,
    expand,
    circleOutlined,
    circleFilled,
    starOutlined,
    starFilled,
    envelope,
};
ui::ImageRef menuImage(Glyph glyph);
ui::ImageRef toolbarImage(Glyph glyph); // the five service icons only; others give an empty image
} // namespace sharingImages

} // namespace tarvel::app
