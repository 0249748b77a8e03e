/*
 * Builds the entries of one share request in separate groups and joins them at the end. The items
 * give the address and the image, the anchor view's sharing context tells whether a video or an
 * image was meant, and ShareEnvironment and the registry tell which accounts and system services
 * there are. The entries act later, when one is chosen, so their closures copy the address, hold
 * the view weakly and look up ShareEnvironment::current() again at that time.
 */
#include "appcore/ShareListBuilder.h"

#include <any>

#include "appcore/DefaultBrowser.h"
#include "appcore/ShareEnvironment.h"
#include "appcore/SystemSharingRegistry.h"
#include "corekit/base/CoreContextShareable.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "store/Settings.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

using platform::localizedString;

std::optional<std::string> stringValue(const corekit::CoreContextShareable::SharingContext& context,
                                       std::string_view key) {
    auto found = context.find(std::string(key));
    if (found == context.end())
        return std::nullopt;
    // The pointer form of any_cast gives null for another type instead of throwing, so a value
    // that is not a std::string reads as absent.
    if (const auto* text = std::any_cast<std::string>(&found->second))
        return *text;
    return std::nullopt;
}

// Tests for the key alone: a value that stringValue() would reject still counts as present here.
bool hasValue(const std::optional<corekit::CoreContextShareable::SharingContext>& context, std::string_view key) {
    return context && context->count(std::string(key));
}

bool linksInBackground() {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::openLinksInBackground));
}

// A service the program's share extension answers for; it would only hand the link back to this program.
bool isOwnShareExtension(std::string_view identifier) {
    return identifier.starts_with("com.tarvelapp.5.");
}

// Puts an entry of the same identifier, title and image in front of a proposed service. It asks
// the proposed service whether it can perform, but ignores the items and subject handed to it and
// passes on the address and title captured here.
std::shared_ptr<SharingService> wrapped(const std::shared_ptr<SharingService>& proposed, const std::string& address,
                                        const std::string& title) {
    // The title becomes the subject rather than a second item, so a service never mistakes it for content.
    return SharingService::system(
        proposed->identifier(), proposed->title(), proposed->image(),
        [proposed](const ShareItems& items) { return proposed->canPerform(items); },
        [proposed, address, title](const ShareItems&, const std::optional<std::string>&) {
            // The subject has to be set before the service performs, as the call below carries the
            // address alone.
            proposed->setSubject(title);
            proposed->perform({ShareItem::address(address)});
        });
}

} // namespace

const std::vector<ShareBrowser>& shareBrowsers() {
    static const std::vector<ShareBrowser> browsers{
        {"org.gnome.Epiphany", platform::localizable("Open in Web")},
        {"com.brave.Browser", platform::localizable("Open in Brave Browser")},
        {"com.google.Chrome", platform::localizable("Open in Chrome")},
        {"org.mozilla.firefox", platform::localizable("Open in Firefox")},
        {"com.microsoft.edgemac", platform::localizable("Open in Microsoft Edge")},
    };
    return browsers;
}

SharingServices withoutSeparators(const SharingServices& services) {
    SharingServices kept;
    for (const auto& service : services)
        if (!service->isSeparator())
            kept.push_back(service);
    return kept;
}

SharingServices ShareListBuilder::sharingServices(const ShareItems& items, const SharingServices& proposed) const {
    auto& environment = ShareEnvironment::current();
    const auto& registry = SystemSharingRegistry::shared();

    // The system's reading list is dropped here because an entry for it is made further down,
    // which also posts the share under this program's own identifier.
    SharingServices kept;
    for (const auto& service : proposed)
        if (service->identifier() != kSystemReadingListServiceId && !isOwnShareExtension(service->identifier()))
            kept.push_back(service);

    // Of several addresses or images the last one wins; an image item without an image does not
    // replace an earlier one.
    std::optional<std::string> address;
    ui::ImageRef image;
    for (const auto& item : items) {
        if (item.kind == ShareItem::Kind::webAddress)
            address = item.text;
        else if (item.kind == ShareItem::Kind::image && item.image)
            image = item.image;
    }

    auto view = m_request.view.lock();
    // A view that has gone, or one that offers no sharing context, gives null here and simply
    // leaves out the context's actions.
    auto* shareable = dynamic_cast<corekit::CoreContextShareable*>(view.get());
    const auto context = shareable ? shareable->sharingContext() : std::nullopt;
    const bool hasVideo = hasValue(context, "video");
    const bool hasImage = hasValue(context, "image");
    const std::weak_ptr<ui::View> weakView = view;

    SharingServices actions;
    // The mere presence of a video in the context leaves out Copy Link; the video has a copy entry
    // of its own below.
    if (address && !hasVideo) {
        actions.push_back(SharingService::copyLink([url = *address] {
            ShareEnvironment::current().copyText(url);
            ServiceConnector::postDidShare(std::string(kCopyLinkServiceId), {{"url", url}});
        }));
        actions.push_back(SharingService::separator());
    }

    if (shareable) {
        // The video takes precedence over the image. A video text that is not a web address adds
        // nothing, and the image branch is skipped as well.
        const auto video = context ? stringValue(*context, "video") : std::nullopt;
        if (video) {
            // Page content names the video: only a web address may be copied or downloaded.
            if (isWebAddress(*video)) {
                actions.push_back(SharingService::linkService(
                    "com.tarvelapp.internal.CopyVideoLink", localizedString("Copy Video Address"),
                    [url = *video] { ShareEnvironment::current().copyText(url); }));
                actions.push_back(SharingService::downloadService(
                    "com.tarvelapp.internal.DownloadVideo", localizedString("Download Video"),
                    [url = *video] { ShareEnvironment::current().downloadVideo(url); }));
                actions.push_back(SharingService::separator());
                actions.push_back(SharingService::separator());
            }
        } else if (image) {
            // Viewing and saving need an image in the context, while Copy Image below needs just
            // the image item. The view is held weakly, so an entry that outlives it does nothing.
            if (hasImage && shareable->canViewImage())
                actions.push_back(SharingService::viewImage([weakView, image] {
                    auto target = weakView.lock();
                    if (auto* owner = dynamic_cast<corekit::CoreContextShareable*>(target.get()))
                        owner->viewImage(image);
                }));
            actions.push_back(SharingService::linkService("com.tarvelapp.internal.CopyImage",
                                                          localizedString("Copy Image"),
                                                          [image] { ShareEnvironment::current().copyImage(image); }));
            if (hasImage)
                actions.push_back(SharingService::saveImage([weakView] {
                    // The context is asked again when the entry is chosen, so the address saved is
                    // the one the view names then, and nothing is saved if it names none.
                    auto target = weakView.lock();
                    auto* owner = dynamic_cast<corekit::CoreContextShareable*>(target.get());
                    auto current = owner ? owner->sharingContext() : std::nullopt;
                    if (auto url = current ? stringValue(*current, "image") : std::nullopt)
                        ShareEnvironment::current().saveImage(*url);
                }));
            actions.push_back(SharingService::separator());
        }
    }

    SharingServices browsers;
    if (address) {
        for (const auto& browser : shareBrowsers()) {
            // A browser may be installed under one of several desktop ids. The first id with an
            // application name makes the entry and ends the search, so each browser appears once
            // at most.
            for (auto desktopId : browserDesktopIds(browser.bundleId)) {
                if (!AppInfoProvider::current().applicationName(desktopId))
                    continue;
                // The identifier carries the table's key and not the desktop id found, so a stored
                // choice such as the one for "org.mozilla.firefox" holds whichever desktop id is
                // installed.
                auto entry = SharingService::create(
                    std::string(kBrowserServicePrefix) + std::string(browser.bundleId), localizedString(browser.title),
                    ui::Image::empty(), nullptr, [id = std::string(desktopId), url = *address] {
                        // The background preference is read when the entry is chosen, not when the
                        // list is built.
                        ShareEnvironment::current().openInBrowser(id, url, linksInBackground());
                    });
                entry->setApplicationId(std::string(desktopId));
                browsers.push_back(std::move(entry));
                break;
            }
        }
        // The leading separator depends on a browser having been found; the closing one follows
        // for any address.
        if (!browsers.empty())
            browsers.insert(browsers.begin(), SharingService::separator());
        browsers.push_back(SharingService::separator());
    }

    if (address) {
        const auto& itemId = m_request.itemId;
        // An article's id starts with its service and a slash: "Pocket/12" leaves out the Pocket
        // entry, since the article is already there. The slash keeps a longer service name with
        // the same beginning from matching. Without an article id no service is left out.
        const auto notFrom = [&](std::string_view serviceId) {
            return !itemId || !itemId->starts_with(std::string(serviceId) + "/");
        };
        bool made = false;
        if (notFrom("ReadLater") && environment.hasReadLaterAccount()) {
            actions.push_back(SharingService::readLater(
                [itemId, url = *address] { ShareEnvironment::current().saveToReadLater(itemId, url); }));
            made = true;
        }
        if (notFrom("Instapaper") && environment.hasInstapaperAccount()) {
            actions.push_back(SharingService::instapaper(
                [itemId, url = *address] { ShareEnvironment::current().shareToInstapaper(itemId, url); }));
            made = true;
        }
        if (notFrom("Pocket") && environment.hasPocketAccount()) {
            actions.push_back(SharingService::pocket(
                [itemId, url = *address] { ShareEnvironment::current().shareToPocket(itemId, url); }));
            made = true;
        }
        if (isWebAddress(*address) && registry.offers(kSystemReadingListServiceId)) {
            if (auto system = registry.service(kSystemReadingListServiceId, {ShareItem::address(*address)})) {
                // The system's service does the saving; the notification then reports the share
                // under this program's identifier.
                actions.push_back(SharingService::readingList([system, url = *address] {
                    system->perform({ShareItem::address(url)});
                    ServiceConnector::postDidShare(std::string(kReadingListServiceId), {{"url", url}});
                }));
                made = true;
            }
        }
        if (made)
            actions.push_back(SharingService::separator());
    }

    SharingServices systemGroup;
    // Wrapping needs both a title and an address. Without either one, the system's service is
    // listed as it is and receives the items it is performed with.
    for (const auto& service : kept)
        systemGroup.push_back(m_request.itemTitle && address ? wrapped(service, *address, *m_request.itemTitle)
                                                             : service);

    SharingServices list;
    if (m_request.additionalServices)
        list = *m_request.additionalServices;
    // This order sets what the user sees: the browsers were gathered before the system's services
    // but come after them.
    for (auto* group : {&actions, &systemGroup, &browsers})
        list.insert(list.end(), group->begin(), group->end());
    return list;
}

} // namespace tarvel::app
