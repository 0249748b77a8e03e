#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "web/CoreBrowserViewController.h"

namespace tarvel::services {

// The column an OAuth sign-in shows its authorisation page in: the in-app browser on an ephemeral session of its own,
// new for each screen, whose navigations to the program's callback addresses ("tkit4://oauth/…", "tarvel5://oauth/…")
// or to the configured https redirect page are caught in the page and handed to the pending flows (OAuthCallbacks),
// never loaded and never passed to the desktop's scheme routing. The flows take an answer only once, while pending,
// with their own state, so a caught address that no flow claims changes nothing. Esc cancels the sign-in.
// Thread: main.
class OAuthPageController : public web::CoreBrowserViewController {
public:
    // `redirectPage`: an https redirect the service sends its answer to, empty when it uses the callback schemes.
    explicit OAuthPageController(std::string redirectPage = {});

    const std::string& redirectPage() const { return m_redirectPage; }
    // Whether a navigation to the address is an authorisation answer this page catches.
    bool catchesCallback(std::string_view url) const;

    // Called once on Esc: the sign-in ends as cancelled.
    std::function<void()> onCancel;
    // The sign-in screen the column shows, kept while the column lives.
    std::shared_ptr<void> owner;

    void load(const platform::URLRequest& request) override;
    bool cancelOperation(ui::Responder* sender) override;

protected:
    // Caught before the page's own policy runs, so no callback reaches the application's routing.
    web::AppLinkRouting pageLinkRouting() const override { return web::AppLinkRouting::none; }

private:
    std::string m_redirectPage;
};

} // namespace tarvel::services
