#include "setup/signin/OAuthPageController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreSpinner.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/support/Log.h"
#include "platform/ui/Layer.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"
#include "platform/webkit/WebPage.h"
#include "store/Items.h"

namespace tarvel::services {

namespace {

constexpr unsigned kNormal = 0; // a button's plain state
constexpr double kSpinnerSide = 38;
constexpr double kWaitingWidth = 360;
constexpr double kLabelHeight = 48;
constexpr double kButtonWidth = 110;
constexpr double kButtonHeight = 30;

// The address up to its query or fragment, with the scheme and host in lower case (they are case-blind); the path
// keeps its case, since a server may tell paths apart by it.
std::string withoutQuery(std::string_view url) {
    std::string base(url.substr(0, url.find_first_of("?#")));
    const auto scheme = base.find("://");
    if (scheme == std::string::npos)
        return base;
    const auto pathStart = base.find('/', scheme + 3);
    const auto hostEnd = pathStart == std::string::npos ? base.size() : pathStart;
    for (std::size_t i = 0; i < hostEnd; ++i)
        base[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[i])));
    return base;
}

} // namespace

OAuthPageController::OAuthPageController(std::string redirectPage) : m_redirectPage(std::move(redirectPage)) {
    // Nothing of one sign-in (cookies, a signed-in session at the service) is kept for the next, even within a run:
    // each screen's pages share one context of their own, made for its first page and gone with the screen.
    setPrivateBrowsingEnabled(true);
    setId("oauth");
    auto context = std::make_shared<std::shared_ptr<platform::WebContext>>();
    setPageMaker([context](bool /*isPrivate*/) -> std::shared_ptr<platform::WebPage> {
        if (!*context)
            *context = platform::WebContext::makePrivate();
        return platform::WebKitPage::create(*context, std::string(appVersion()));
    });
}

OAuthPageController::~OAuthPageController() = default;

void OAuthPageController::setServiceTitle(std::string title) {
    m_serviceTitle = std::move(title);
}

void OAuthPageController::viewDidLoad() {
    CoreBrowserViewController::viewDidLoad();
    const auto face = corekit::CoreFace::current();
    ui::Rect frame = view()->bounds();
    const double top = hasNavigationBar() ? corekit::nav::CoreNavigationViewController::kBarHeight : 0;
    frame.origin.y += top;
    frame.size.height = std::max(0.0, frame.size.height - top);
    m_waitingView = corekit::CoreKitView::create(frame);
    m_waitingView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    if (face)
        m_waitingView->setBackgroundColor(face->background.color);
    m_waitingView->setAccessibilityRole(ui::AccessibilityRole::group);

    // Spinner, sentence and Cancel in one block that stays centred across the column, a third of the way down.
    const double height = kSpinnerSide + 16 + kLabelHeight + 12 + kButtonHeight;
    auto block = corekit::CoreKitView::create(ui::Rect(std::floor((frame.width() - kWaitingWidth) / 2),
                                                       std::floor(std::max(0.0, frame.height() - height) / 3),
                                                       kWaitingWidth, height));
    block->setAutoresizingMask(ui::View::Autoresizing::minXMargin | ui::View::Autoresizing::maxXMargin |
                               ui::View::Autoresizing::minYMargin | ui::View::Autoresizing::maxYMargin);
    m_waitingView->addSubview(block);
    m_spinner = std::make_shared<corekit::CoreSpinner>(
        ui::Rect((kWaitingWidth - kSpinnerSide) / 2, 0, kSpinnerSide, kSpinnerSide));
    block->addSubview(m_spinner);
    m_waitingLabel = corekit::CoreLabel::create(ui::Rect(0, kSpinnerSide + 16, kWaitingWidth, kLabelHeight));
    m_waitingLabel->setMultiLine(true);
    m_waitingLabel->setTextAlignment(corekit::TextAlignment::center);
    m_waitingLabel->setFont(corekit::fonts::preferredFont("body"));
    if (face)
        m_waitingLabel->setTextColor(face->text);
    block->addSubview(m_waitingLabel);
    m_cancelButton = corekit::CoreButton::create();
    m_cancelButton->setFrame(
        ui::Rect((kWaitingWidth - kButtonWidth) / 2, m_waitingLabel->frame().maxY() + 12, kButtonWidth, kButtonHeight));
    m_cancelButton->setTitle(platform::localizedString("Cancel"), kNormal);
    m_cancelButton->setTitleFont(corekit::fonts::preferredFont("body"));
    const ui::Color ink = face ? face->title : ui::Color::black();
    m_cancelButton->setTitleColor(ink, kNormal);
    m_cancelButton->setBackgroundColor(ink.withAlpha(0.08), kNormal);
    m_cancelButton->setBackgroundColor(ink.withAlpha(0.16), corekit::CoreControl::State::highlighted);
    m_cancelButton->setWantsLayer(true);
    if (const auto& layer = m_cancelButton->layer()) {
        layer->setMasksToBounds(true);
        layer->setCornerRadius(6);
    }
    std::weak_ptr<OAuthPageController> weak = std::static_pointer_cast<OAuthPageController>(shared_from_this());
    m_cancelButton->onTouchUpInsideHandler = [weak](corekit::CoreButton&) {
        if (auto self = weak.lock())
            self->cancelOperation(nullptr);
    };
    // The button is its own target: a click, a key or the accessibility press runs its handler.
    m_cancelButton->addTarget(m_cancelButton, corekit::CoreButton::touchUpInsideAction,
                              corekit::CoreControl::Event::touchUpInside);
    block->addSubview(m_cancelButton);
    view()->addSubview(m_waitingView);
    // Until a page opens, the flow is on its way to the service.
    if (!browserPageController())
        showWaiting(platform::localizable("Connecting to %@\u2026"));
    else
        hideWaiting();
}

void OAuthPageController::showWaiting(std::string text) {
    const std::string service = m_serviceTitle.empty() ? platform::localizedString("the service") : m_serviceTitle;
    m_waitingText = platform::fillingPlaceholder(platform::localizedString(text), service);
    if (!m_waitingView)
        return;
    m_waitingLabel->setText(m_waitingText);
    m_waitingView->setHidden(false);
    // Over the page, which the last load put on top.
    m_waitingView->removeFromSuperview();
    view()->addSubview(m_waitingView);
    m_spinner->start();
}

void OAuthPageController::hideWaiting() {
    m_waitingText.reset();
    if (!m_waitingView)
        return;
    m_spinner->stop();
    m_waitingView->setHidden(true);
}

bool OAuthPageController::catchesCallback(std::string_view url) const {
    if (platform::OAuthCallbacks::isCallbackURL(url))
        return true;
    // The whole redirect page, not a text prefix: "https://host/cb" must not catch "https://host/cbx" or
    // "https://host.evil/cb". Only https carries the code, or plain http to this machine (a local test server).
    const auto redirect = withoutQuery(m_redirectPage);
    const bool trusted = redirect.starts_with("https://") || redirect.starts_with("http://127.0.0.1:") ||
                         redirect.starts_with("http://127.0.0.1/") || redirect.starts_with("http://localhost:") ||
                         redirect.starts_with("http://localhost/");
    if (!trusted)
        return false;
    return withoutQuery(url) == redirect;
}

void OAuthPageController::load(const platform::URLRequest& request) {
    CoreBrowserViewController::load(request);
    hideWaiting(); // the page is the person's now
    auto page = browserPageController();
    auto webView = page ? page->webView() : nullptr;
    if (!webView)
        return;
    // The page's own policy was installed as its view loaded; the load's first decision runs later, on the main
    // loop, so wrapping it now catches every navigation.
    const auto& webPage = webView->page();
    auto pagePolicy = std::move(webPage->onNavigationPolicy);
    std::weak_ptr<OAuthPageController> weak = std::static_pointer_cast<OAuthPageController>(shared_from_this());
    webPage->onNavigationPolicy = [weak, pagePolicy = std::move(pagePolicy)](const platform::NavigationAction& action) {
        auto self = weak.lock();
        if (!self)
            return platform::PolicyDecision::ignore;
        if (self->catchesCallback(action.uri)) {
            if (!platform::OAuthCallbacks::handle(action.uri))
                logLine("oauth page: an answer no sign-in was waiting for"); // never the address: it holds the code
            else // the flow trades the answer for its token now
                self->showWaiting(platform::localizable("Finishing the sign-in with %@\u2026"));
            return platform::PolicyDecision::ignore;
        }
        return pagePolicy ? pagePolicy(action) : platform::PolicyDecision::ignore;
    };
}

bool OAuthPageController::cancelOperation(ui::Responder* /*sender*/) {
    if (auto cancel = std::exchange(onCancel, nullptr))
        cancel();
    return true;
}

} // namespace tarvel::services
