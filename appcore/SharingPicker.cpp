/*
 * Offers the entries of ShareListBuilder in a popover, in a menu or as toolbar entries, and
 * performs one by its identifier. The request lives in members: each way in replaces it before
 * buildList() reads it, and services() resets it so that no earlier article leaks into a plain
 * list. The popover is deferred to the main queue and shown by an installed presenter, while menus
 * are filled at once. The toolbar entries are cached and rebuilt when their setting changes.
 */
#include "appcore/SharingPicker.h"

#include <algorithm>
#include <cctype>

#include "appcore/SystemSharingRegistry.h"
#include "corekit/controls/CoreShortcut.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/ContextMenuRequest.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"
#include "store/User.h"

namespace tarvel::app {
namespace {

constexpr std::string_view kServicePrefix = "service.";
// Any ordinary page serves to ask which services a web address gets.
constexpr std::string_view kSampleAddress = "https://www.example.com/";

std::shared_ptr<SharingPicker::Presenter>& presenter() {
    static std::shared_ptr<SharingPicker::Presenter> installed;
    return installed;
}

std::string lowercased(std::string text) {
    // std::tolower is undefined for negative values, so the characters pass through unsigned char
    // first.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::string> firstAddress(const ShareItems& items) {
    // A later web address replaces an earlier one, as in ShareListBuilder, so the popover shows
    // the address that its entries were built for.
    std::optional<std::string> address;
    for (const auto& item : items)
        if (item.kind == ShareItem::Kind::webAddress)
            address = item.text;
    return address;
}

std::shared_ptr<ui::MenuItem> menuItem(const std::shared_ptr<SharingService>& service, const ShareItems& items) {
    if (service->isSeparator())
        return ui::MenuItem::separatorItem();
    // Each menu item gets an action object of its own, which pairs the service with the items it
    // will be performed with.
    auto action = std::make_shared<SharingPicker::ServiceAction>(service, items);
    auto item = ui::MenuItem::create(service->title(), SharingPicker::ServiceAction::go);
    item->setTarget(action);
    item->setRepresentedObject(action); // the item keeps its target alive
    auto shortcut = corekit::CoreShortcut::sharingServiceShortcut(service->identifier(), service->title());
    if (shortcut) {
        item->setKeyEquivalentModifierMask(shortcut->modifierFlags());
        item->setKeyEquivalent(lowercased(shortcut->keyEquivalent()));
    }
    return item;
}

// The configured services among the share list's, "service." and an identifier each, in the list's order.
std::vector<std::string> toolbarEntries(const SharingServices& offered) {
    std::vector<std::string> entries;
    const auto configured = Settings::toolbarSharingServices();
    for (const auto& service : offered) {
        if (service->isSeparator() || !configured.count(service->identifier()))
            continue;
        std::string entry = std::string(kServicePrefix) + service->identifier();
        // Two offered services may share an identifier; the toolbar gets one entry for both, at
        // the place of the first.
        if (std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

const ui::Action SharingPicker::ServiceAction::go{"go:"};

// Answers "go:" by performing the service with the stored items; any other action is left to the
// base responder.
bool SharingPicker::ServiceAction::performAction(ui::Action action, ui::Responder* sender) {
    if (action != go)
        return ui::Responder::performAction(action, sender);
    m_service->perform(m_items);
    return true;
}

void SharingPicker::setPresenter(std::shared_ptr<Presenter> installed) {
    presenter() = std::move(installed);
}

std::shared_ptr<SharingPicker> SharingPicker::shared() {
    // Made on first use with no window, and kept until the process ends.
    static std::shared_ptr<SharingPicker> picker = create({});
    return picker;
}

// Construction takes two steps because weak_from_this() is still empty inside the constructor:
// observers added there would never reach the picker. Make pickers through here, or they miss
// setting changes.
std::shared_ptr<SharingPicker> SharingPicker::create(std::weak_ptr<ui::Window> window) {
    auto picker = std::make_shared<SharingPicker>(std::move(window));
    picker->observe();
    return picker;
}

SharingPicker::SharingPicker(std::weak_ptr<ui::Window> window) : m_window(std::move(window)) {
}

void SharingPicker::observe() {
    // The observers hold the picker weakly, so they do not keep it alive and do nothing once it
    // has gone.
    std::weak_ptr<SharingPicker> weak = weak_from_this();
    m_settingsObservation = Settings::addObserver(Settings::Key::toolbarSharingServices, [weak](const auto&) {
        if (auto self = weak.lock())
            self->sharingServiceToolbarItemsDidChange();
    });
    // The block does not look at who posted, so a popover of any picker ends the tracking in this
    // one.
    m_popoverObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kPopoverWillShowNotification), [weak](const auto&) {
            if (auto self = weak.lock())
                self->m_shouldTrackMenu = false;
        });
}

void SharingPicker::clearRequest() {
    m_request = ShareRequest{};
    m_event.reset();
    m_includeShortcuts = false;
}

// Reads m_request as it stands, so callers must have set or cleared it first.
SharingServices SharingPicker::buildList(const ShareItems& items) {
    return ShareListBuilder(m_request).sharingServices(items, SystemSharingRegistry::shared().services(items));
}

// With the request cleared there is no view, article or title: the list has no context actions,
// and the system's services come unwrapped.
SharingServices SharingPicker::services(const ShareItems& items) {
    clearRequest();
    return buildList(items);
}

SharingServices SharingPicker::availableServices() {
    // The list belongs to the loop below, so its entries can be moved out instead of copied.
    SharingServices available;
    for (auto& service : shared()->services({ShareItem::address(std::string(kSampleAddress))}))
        if (!service->isSeparator() && service->identifier() != kSystemReadingListServiceId &&
            !service->identifier().starts_with("com.tarvelapp.5."))
            available.push_back(std::move(service));
    return available;
}

// Replaces the cache outright. Going through services() also clears the current request.
void SharingPicker::sharingServiceToolbarItemsDidChange() {
    m_toolbarServices = toolbarEntries(services({ShareItem::address(std::string(kSampleAddress))}));
}

const std::vector<std::string>& SharingPicker::toolbarServices() const {
    // An empty optional means not computed yet, while an empty vector is a valid answer that is
    // not computed again. The list is built from a blank request instead of through services(), so
    // that asking for the toolbar leaves the current request alone.
    if (!m_toolbarServices) {
        const ShareItems sample{ShareItem::address(std::string(kSampleAddress))};
        m_toolbarServices = toolbarEntries(
            ShareListBuilder(ShareRequest{}).sharingServices(sample, SystemSharingRegistry::shared().services(sample)));
    }
    return *m_toolbarServices;
}

std::vector<std::string> SharingPicker::toolbarBrowserServices() const {
    // Entries carry both prefixes, "service." and then the browser one, so the two are joined
    // before comparing.
    const std::string prefix = std::string(kServicePrefix) + std::string(kBrowserServicePrefix);
    std::vector<std::string> browsers;
    for (const auto& entry : toolbarServices())
        if (entry.starts_with(prefix))
            browsers.push_back(entry);
    return browsers;
}

std::vector<std::string> SharingPicker::toolbarInternalServices() const {
    return toolbarInternalServicesExceptCurrentAccount(std::nullopt);
}

// Goes through the read-later services in their own order, not the toolbar's, and keeps those
// configured for the toolbar. The current account's service is left out, since its articles are
// already there.
std::vector<std::string>
SharingPicker::toolbarInternalServicesExceptCurrentAccount(const std::optional<std::string>& currentUserId) const {
    std::vector<std::string> internal;
    for (const auto& id : User::readLaterServiceIds()) {
        // A user id starts with its service and a slash: for the service id "X", the user "X/42"
        // matches and "XY/42" does not.
        if (currentUserId && currentUserId->starts_with(id + "/"))
            continue;
        std::string entry = std::string(kServicePrefix) + std::string(kInternalServicePrefix) + id;
        if (const auto& entries = toolbarServices(); std::find(entries.begin(), entries.end(), entry) != entries.end())
            internal.push_back(std::move(entry));
    }
    return internal;
}

void SharingPicker::share(std::optional<std::string> itemId, std::optional<std::string> itemTitle, ShareItems items,
                          const Sender& sender, std::optional<ui::Event> event, bool includeShortcuts) {
    // A view leads to the popover and a menu is filled in place; a null pointer of either kind
    // does nothing.
    if (const auto* view = std::get_if<std::shared_ptr<ui::View>>(&sender)) {
        if (*view)
            showPicker(std::move(itemId), std::move(itemTitle), std::move(items), *view, std::move(event),
                       includeShortcuts, std::nullopt);
    } else if (const auto* menu = std::get_if<std::shared_ptr<ui::Menu>>(&sender)) {
        if (*menu)
            fill(**menu, std::move(itemId), std::move(itemTitle), items, includeShortcuts);
    }
}

void SharingPicker::showPicker(std::optional<std::string> itemId, std::optional<std::string> itemTitle,
                               ShareItems items, const std::shared_ptr<ui::View>& view, std::optional<ui::Event> event,
                               bool includeShortcuts, std::optional<SharingServices> additionalServices) {
    // The request is stored now and read in presentPopover(), after the queue has come round; a
    // request made in between replaces it.
    m_request = ShareRequest{view, std::move(itemId), std::move(itemTitle), std::move(additionalServices)};
    m_event = std::move(event);
    m_includeShortcuts = includeShortcuts;

    ui::Rect anchor;
    // With an event the popover points at a 1 by 1 spot under the pointer, converted from window
    // to view coordinates. Without one it uses an empty rectangle at the view's minX and maxY:
    // bounds of 100 by 30 at the origin give (0, 30). Without a view the anchor keeps its default
    // value.
    if (view && m_event) {
        const ui::Point at = view->convertPointFromView(m_event->locationInWindow, nullptr);
        anchor = ui::Rect{at.x, at.y, 1, 1};
    } else if (view) {
        const ui::Rect bounds = view->bounds();
        anchor = ui::Rect{bounds.minX(), bounds.maxY(), 0, 0};
    }
    // Stays set until a picker announces its popover, which the observer in observe() answers by
    // clearing it.
    m_shouldTrackMenu = true;
    // The list is built when the popover is about to show, from the request as it is then.
    std::weak_ptr<SharingPicker> weak = weak_from_this();
    // The anchor was computed above and travels with the items; a picker destroyed before the
    // block runs shows nothing.
    platform::MainQueue::async([weak, items = std::move(items), anchor]() mutable {
        if (auto self = weak.lock())
            self->presentPopover(std::move(items), anchor);
    });
}

void SharingPicker::presentPopover(ShareItems items, ui::Rect anchor) {
    // Without an installed presenter nothing is built and no notification goes out.
    auto shower = presenter();
    if (!shower)
        return;
    Popover popover;
    popover.services = withoutSeparators(buildList(items));
    popover.title = m_request.itemTitle;
    popover.address = firstAddress(items);
    popover.view = m_request.view;
    popover.anchor = anchor;
    popover.includeShortcuts = m_includeShortcuts;
    // Copied rather than moved, because the callback below needs the items as well.
    popover.items = items;
    // Posted before the presenter is called, so observers can react before the popover appears.
    platform::NotificationCenter::defaultCenter().post(std::string(kPopoverWillShowNotification),
                                                       platform::NotificationObject(shared_from_this()));
    // The presenter hands back the chosen service, and null is accepted as no choice. The callback
    // captures the items and not the picker, so a choice still works after the picker has gone.
    shower->showPopover(std::move(popover), [items](const std::shared_ptr<SharingService>& service) {
        if (service)
            service->perform(items);
    });
}

// Replaces the menu's whole content. The request has no view, so the entries that depend on a
// sharing context are missing; separators stay, unlike in the popover.
void SharingPicker::fill(ui::Menu& menu, std::optional<std::string> itemId, std::optional<std::string> itemTitle,
                         const ShareItems& items, bool includeShortcuts) {
    menu.removeAllItems();
    m_request = ShareRequest{{}, std::move(itemId), std::move(itemTitle), std::nullopt};
    m_event.reset();
    m_includeShortcuts = includeShortcuts;
    for (const auto& service : buildList(items))
        menu.addItem(menuItem(service, items));
}

void SharingPicker::perform(std::string_view identifier, const ShareItems& items,
                            const std::optional<std::string>& subject) {
    if (identifier.starts_with(kServicePrefix))
        identifier.remove_prefix(kServicePrefix.size());
    // Built afresh, so an identifier whose account or application has gone is not found and
    // nothing happens. This also clears the current request.
    auto list = services(items);
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& service) { return service->identifier() == identifier; });
    if (found == list.end())
        return;
    auto service = *found;
    // Checked with the plain items first; a service that refuses them is not tried with the
    // subject either.
    if (!service->canPerform(items))
        return;
    if (!subject) {
        service->perform(items);
        return;
    }
    // For a service of this program the subject goes along as an extra text item, provided the
    // service accepts the longer list. Otherwise it is set on the service and the original items
    // are performed.
    ShareItems withSubject = items;
    withSubject.push_back(ShareItem::string(*subject));
    if (!service->isSystem() && service->canPerform(withSubject)) {
        service->perform(withSubject);
        return;
    }
    // A system service takes a subject of its own, which no text item could stand in for.
    service->setSubject(*subject);
    service->perform(items);
}

// Looks through the whole menu before changing it: a copy item or an empty item list returns with
// the stock menu untouched. Otherwise the share entries replace the stock ones, and the look-up,
// speech and search items go back at the end.
void SharingPicker::rebuildContextMenu(ui::Menu& menu, const std::shared_ptr<ui::View>& view, const ui::Event& event,
                                       const ShareItems& items, std::optional<std::string> itemId,
                                       std::optional<std::string> itemTitle) {
    // These shared pointers keep the chosen items alive while removeAllItems() empties the menu.
    std::vector<std::shared_ptr<ui::MenuItem>> kept;
    for (const auto& item : menu.items()) {
        const std::string& title = item->title();
        // WebKit's items carry their stock action as tag and no label.
        if (title == "Copy" || item->tag() == ui::kContextMenuCopyTag)
            return; // a menu over selected text stays the system's
        if (!item->isSeparatorItem() &&
            (title.starts_with("Look Up") || title == "Speech" || title.starts_with("Search With")))
            kept.push_back(item);
    }
    if (items.empty())
        return;
    m_request = ShareRequest{view, std::move(itemId), std::move(itemTitle), std::nullopt};
    m_event = event;
    m_includeShortcuts = true;
    const auto list = buildList(items);
    menu.removeAllItems();
    for (const auto& service : list)
        menu.addItem(menuItem(service, items));
    if (!kept.empty()) {
        // The share list may already end in a separator, and an empty menu needs none; the check
        // avoids a double or a leading line.
        if (menu.numberOfItems() && !menu.items().back()->isSeparatorItem())
            menu.addItem(ui::MenuItem::separatorItem());
        for (auto& item : kept)
            menu.addItem(item);
    }
}

void SharingPicker::rebuildContextMenu(ui::ContextMenuRequest& request, ui::View& view, const Article& article) {
    if (!request.menu)
        return;
    // The shared pointer is taken through the Responder base and cast back to View. The view must
    // already be owned by a shared pointer, or shared_from_this() throws.
    auto anchor = std::static_pointer_cast<ui::View>(static_cast<ui::Responder&>(view).shared_from_this());
    // The link wins over the image, and the image over the media: a linked picture shares the
    // link's address. With none of the three the article's own link serves, and without that the
    // menu stays as it is.
    std::optional<std::string> address = request.linkUri    ? request.linkUri
                                         : request.imageUri ? request.imageUri
                                                            : request.mediaUri;
    // What lies under the pointer is what the user points at: the article's id and title would file that address
    // as the article (read later, its title as subject), so they go only with the article's own address.
    if (address)
        rebuildContextMenu(*request.menu, anchor, request.event, {ShareItem::address(*address)}, std::nullopt,
                           std::nullopt);
    else if (article.link)
        rebuildContextMenu(*request.menu, anchor, request.event, {ShareItem::address(*article.link)}, article.itemId,
                           article.itemTitle);
}

} // namespace tarvel::app
