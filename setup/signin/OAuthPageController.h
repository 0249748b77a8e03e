#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/controls/CoreWaitingView.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel::services {

// The column an OAuth sign-in shows its authorisation page in: the in-app browser on an ephemeral session of its own,
// new for each screen, whose navigations to the program's callback addresses ("tkit4://oauth/…", "tarvel5://oauth/…")
// or to the configured https redirect page are caught in the page and handed to the pending flows (OAuthCallbacks),
// never loaded and never passed to the desktop's scheme routing. The flows take an answer only once, while pending,
// with their own state, so a caught address that no flow claims changes nothing. Esc cancels the sign-in.
//
// While the sign-in waits on the service's server rather than on the person (before the authorisation page opens,
// and from an answer a flow took until the flow ends), the column shows a spinner, a sentence of what is happening
// and a Cancel that ends the sign-in as Esc does. A page that cannot be loaded (offline, a refusing proxy) is an
// alert that offers to load it again; the bar's close ends the sign-in and takes the column away, from a card or
// from a window's navigation it was pushed onto. Thread: main.
class OAuthPageController : public web::CoreBrowserViewController {
public:
    // `redirectPage`: an https redirect the service sends its answer to, empty when it uses the callback schemes.
    explicit OAuthPageController(std::string redirectPage = {});
    ~OAuthPageController() override;

    // The service's name in the waiting sentences; by default "the service".
    void setServiceTitle(std::string title);
    bool isWaiting() const { return m_waitingText.has_value(); }
    // The waiting sentence shown, empty while the page is shown.
    std::string waitingText() const { return m_waitingText.value_or(""); }
    // The waiting state's Cancel, once the view has loaded.
    const std::shared_ptr<corekit::CoreButton>& cancelButton() const;

    const std::string& redirectPage() const { return m_redirectPage; }
    // Whether a navigation to the address is an authorisation answer this page catches.
    bool catchesCallback(std::string_view url) const;

    // Called once on Esc: the sign-in ends as cancelled.
    std::function<void()> onCancel;
    // The sign-in screen the column shows, kept while the column lives.
    std::shared_ptr<void> owner;

    void load(const platform::URLRequest& request) override;
    bool cancelOperation(ui::Responder* sender) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    void viewDidLoad() override;
    void didFailProvisionalNavigation(web::CoreBrowserPageController& page, const Error& error) override;
    void didFail(web::CoreBrowserPageController& page, const Error& error) override;

protected:
    // Caught before the page's own policy runs, so no callback reaches the application's routing.
    web::AppLinkRouting pageLinkRouting() const override { return web::AppLinkRouting::none; }

private:
    void showWaiting(std::string text);
    void hideWaiting();
    void loadDidFail(const Error& error);
    // Ends the sign-in, then leaves the navigation the column was pushed onto; a card closes with its sign-in.
    void closeSignIn();

    std::string m_redirectPage;
    std::string m_serviceTitle;
    std::optional<std::string> m_waitingText;
    std::optional<platform::URLRequest> m_request; // the last load's, for Try Again
    bool m_failureShown = false;                   // one alert per load
    std::shared_ptr<corekit::CoreWaitingView> m_waitingView;
};

} // namespace tarvel::services
