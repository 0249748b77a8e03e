#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "appcore/ShareListBuilder.h"
#include "appcore/SharingService.h"
#include "corekit/base/SharingServicePicker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace tarvel::ui {
class Menu;
class View;
class Window;
} // namespace tarvel::ui

namespace tarvel::app {

// Posted just before a share popover shows, with the picker as object.
inline constexpr std::string_view kPopoverWillShowNotification = "Popover.WillShowNotification";

// The one road through which the program shares an article, a link, an image or a video: it shows the share list of
// a request as a popover, fills a menu with it, performs one entry by identifier, turns a web view's context menu
// over a link or an image into the sharing menu, and keeps the services the user put in the toolbars. Almost every
// caller uses shared(); the image viewer makes its own with its panel as window. Each entry point overwrites the
// request's fields (view, event, article, extra services). Thread: main.
class SharingPicker final : public corekit::SharingServicePicker, public std::enable_shared_from_this<SharingPicker> {
public:
    // What a popover is shown with: the entries without separators, the article's title and address for its header,
    // and where it points (a rectangle of the view).
    struct Popover {
        SharingServices services;
        ShareItems items;
        std::optional<std::string> title;
        std::optional<std::string> address;
        std::weak_ptr<ui::View> view;
        ui::Rect anchor;
        bool includeShortcuts = false;
    };
    // Shows popovers; the shell installs the desktop's, tests a recording one. Without one nothing shows.
    class Presenter {
    public:
        virtual ~Presenter() = default;
        // `chosen` performs the entry with the request's items; the presenter calls it once the popover has gone.
        virtual void showPopover(Popover popover,
                                 std::function<void(const std::shared_ptr<SharingService>&)> chosen) = 0;
    };
    static void setPresenter(std::shared_ptr<Presenter> presenter);

    // A menu item's target: performs its entry with the items of the request that made the menu.
    class ServiceAction final : public ui::Responder {
    public:
        static const ui::Action go;
        ServiceAction(std::shared_ptr<SharingService> service, ShareItems items)
            : m_service(std::move(service)), m_items(std::move(items)) {}
        bool performAction(ui::Action action, ui::Responder* sender) override;
        const std::shared_ptr<SharingService>& service() const { return m_service; }

    private:
        std::shared_ptr<SharingService> m_service;
        ShareItems m_items;
    };

    static std::shared_ptr<SharingPicker> shared();
    static std::shared_ptr<SharingPicker> create(std::weak_ptr<ui::Window> window);
    explicit SharingPicker(std::weak_ptr<ui::Window> window);

    std::shared_ptr<ui::Window> window() const { return m_window.lock(); }

    // The toolbar's services, "service." and an identifier each, in the order of the share list for a web address
    // (not the stored order); stored identifiers that no offered service has are skipped. Built on first use: the
    // picker is made at start-up, before the launch may open the store.
    const std::vector<std::string>& toolbarServices() const;
    std::vector<std::string> toolbarBrowserServices() const;
    std::vector<std::string> toolbarInternalServices() const;
    // Without the entry of the read-later service whose account is the one shown.
    std::vector<std::string>
    toolbarInternalServicesExceptCurrentAccount(const std::optional<std::string>& currentUserId) const;
    // Rebuilds toolbarServices(): on a change of "app.toolbar-sharing-services", and when the accounts change, since
    // the read-later entries exist only with their accounts.
    void sharingServiceToolbarItemsDidChange();

    // Every service the program offers for a web address, without separators: the preferences and gestures list.
    static SharingServices availableServices();
    // The share list for the items with this instance's request fields cleared.
    SharingServices services(const ShareItems& items);

    // A view as sender shows the popover at the event or under the view; a menu is filled; anything else: nothing.
    using Sender = std::variant<std::monostate, std::shared_ptr<ui::View>, std::shared_ptr<ui::Menu>>;
    void share(std::optional<std::string> itemId, std::optional<std::string> itemTitle, ShareItems items,
               const Sender& sender, std::optional<ui::Event> event, bool includeShortcuts);
    // Shows the share list as a popover one main-queue turn later, the additional services first.
    void showPicker(std::optional<std::string> itemId, std::optional<std::string> itemTitle, ShareItems items,
                    const std::shared_ptr<ui::View>& view, std::optional<ui::Event> event, bool includeShortcuts,
                    std::optional<SharingServices> additionalServices);
    // Replaces the menu's items by the share list, separators kept, each entry with its shortcut's key.
    void fill(ui::Menu& menu, std::optional<std::string> itemId, std::optional<std::string> itemTitle,
              const ShareItems& items, bool includeShortcuts);
    // Performs the first offered service with that identifier ("service." may lead), with the subject set on a
    // system service or added as a text item to a built-in one; nothing when none is offered or it cannot perform.
    void perform(std::string_view identifier, const ShareItems& items,
                 const std::optional<std::string>& subject = std::nullopt);

    // A web view's menu over a link, an image or a video: the sharing entries, a separator and the few system items
    // worth keeping. A menu holding "Copy" (one over selected text) is left as it was.
    void rebuildContextMenu(ui::Menu& menu, const std::shared_ptr<ui::View>& view, const ui::Event& event,
                            const ShareItems& items, std::optional<std::string> itemId,
                            std::optional<std::string> itemTitle);
    // The web views' seam: the hit's link, else its image, else its media address is what is shared; over none of
    // them an article's page shares the article, with its id and title.
    void rebuildContextMenu(ui::ContextMenuRequest& request, ui::View& view, const Article& article) override;

    // The current request, for the tests' eyes.
    const ShareRequest& request() const { return m_request; }
    const std::optional<ui::Event>& event() const { return m_event; }
    bool includeShortcuts() const { return m_includeShortcuts; }
    bool shouldTrackMenu() const { return m_shouldTrackMenu; }

private:
    void clearRequest();
    void observe();
    SharingServices buildList(const ShareItems& items);
    void presentPopover(ShareItems items, ui::Rect anchor);

    std::weak_ptr<ui::Window> m_window;
    bool m_shouldTrackMenu = false;
    mutable std::optional<std::vector<std::string>> m_toolbarServices; // none until first asked
    ShareRequest m_request;
    std::optional<ui::Event> m_event;
    bool m_includeShortcuts = false;
    platform::NotificationCenter::Observation m_settingsObservation;
    platform::NotificationCenter::Observation m_popoverObservation;
};

} // namespace tarvel::app
