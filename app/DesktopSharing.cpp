#include "app/DesktopSharing.h"

#include <gtk/gtk.h>

#include "app/SharePopover.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/SharingPicker.h"
#include "appcore/SystemSharingRegistry.h"
#include "corekit/base/SharingServicePicker.h"
#include "corekit/forms/CoreAlert.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"
#include "platform/ui/gtk/Pasteboard.h"
#include "platform/ui/gtk/WindowHost.h"
#include "services/readlater/ServiceReadLater.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User_Accounts.h"
#include "web/ImageLoader.h"

namespace tarvel::app {
namespace {

// The link to hand a service: the article's stored one when an article is shared, else the address given.
std::optional<std::string> linkToShare(const std::optional<std::string>& itemId, const std::string& url) {
    if (!itemId)
        return url;
    auto item = Store::realm()->object<Item>(*itemId);
    return item ? item->link() : std::nullopt;
}

void logged(const char* what, const Result<std::filesystem::path>& result) {
    if (!result)
        logLine(std::string("Sharing: ") + what + " failed: " + result.error().detail);
}

// The question before an address of another scheme leaves for another program: its text is shown as it is.
void confirmExternalLink(const std::string& url, std::function<void(bool)> answer) {
    GtkWindow* parent = nullptr;
    if (GListModel* toplevels = gtk_window_get_toplevels(); g_list_model_get_n_items(toplevels) > 0) {
        auto* first = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, 0));
        parent = first;
        g_object_unref(first);
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
        GTK_BUTTONS_NONE, "%s", platform::localizedString("Open this link in another application?").c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", url.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), platform::localizedString("Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), platform::localizedString("Open").c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ui::WindowHost::prepareAlert(dialog);
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto* held = new std::function<void(bool)>(std::move(answer));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkWidget* widget, int response, gpointer data) {
            auto* reply = static_cast<std::function<void(bool)>*>(data);
            auto handler = std::move(*reply);
            gtk_window_destroy(GTK_WINDOW(widget));
            handler(response == GTK_RESPONSE_ACCEPT);
        }),
        held, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

bool DesktopShareEnvironment::hasReadLaterAccount() {
    return User::Accounts::hasReadLaterAccount();
}

bool DesktopShareEnvironment::hasInstapaperAccount() {
    return User::Accounts::hasInstapaperAccount();
}

bool DesktopShareEnvironment::hasPocketAccount() {
    return User::Accounts::hasPocketAccount();
}

void DesktopShareEnvironment::copyText(const std::string& text) {
    auto& board = ui::Pasteboard::general();
    board.clearContents();
    board.setString(text);
}

void DesktopShareEnvironment::mailUnavailable(const std::string& url) {
    forms::CoreAlert::runModal(
        platform::localizedString("No mail program is set"),
        platform::localizedString(
            "Choose a program for e-mail in your desktop's default applications, or copy the link and "
            "paste it into a message."),
        platform::localizedString("Copy Link"), platform::localizedString("Cancel"), [url](bool copy) {
            if (copy)
                ShareEnvironment::current().copyText(url);
        });
}

void DesktopShareEnvironment::copyImage(const ui::ImageRef& image) {
    if (image && !image->isEmpty())
        ui::Pasteboard::general().setImage(*image);
}

void DesktopShareEnvironment::downloadVideo(const std::string& url) {
    if (!isWebAddress(url))
        return;
    web::ImageLoader::shared().download(url, [](auto result) { logged("a video download", result); });
}

void DesktopShareEnvironment::saveImage(const std::string& url) {
    web::ImageLoader::shared().saveImage(url, true, [](auto result) { logged("an image save", result); });
}

void DesktopShareEnvironment::saveToReadLater(const std::optional<std::string>& itemId, const std::string& url) {
    if (itemId)
        services::ServiceReadLater::saveItem(*itemId);
    else
        services::ServiceReadLater::save(url, false, false);
}

void DesktopShareEnvironment::shareToInstapaper(const std::optional<std::string>& itemId, const std::string& url) {
    if (auto link = linkToShare(itemId, url))
        Store::IO::writer()->perform(true, [link = *link](platform::Database& database) {
            services::instapaper::ServiceInstapaper::share(link, database);
        });
}

void DesktopShareEnvironment::shareToPocket(const std::optional<std::string>& itemId, const std::string& url) {
    if (auto link = linkToShare(itemId, url))
        Store::IO::writer()->perform(true, [link = *link](platform::Database& database) {
            services::pocket::ServicePocket::share(link, database);
        });
}

void DesktopShareEnvironment::openInBrowser(const std::string& desktopId, const std::string& url, bool background) {
    openExternalLink(url, desktopId, background);
}

void installDesktopSharing() {
    ShareEnvironment::install(std::make_shared<DesktopShareEnvironment>());
    SharingPicker::setPresenter(std::make_shared<SharePopoverPresenter>());
    SystemSharingRegistry::shared().registerProductServices();
    setExternalLinkConfirmation(confirmExternalLink);
    corekit::SharingServicePicker::setShared(SharingPicker::shared());
}

} // namespace tarvel::app
