/*
 * Turns incoming URLs and user activities into actions: opening an article, adding a subscription,
 * announcing an export, deleting the import file or handing over a sign-in callback. Article and
 * subscription requests wait in two pending slots, which runPending empties at once when the root
 * is ready and otherwise from the root's ready handler. The root and its readiness are reached
 * through the Environment, whose unset entries withDefaults fills.
 */
#include "app/UrlRouter.h"

#include <iterator>
#include <system_error>

#include "app/ArticleOpener.h"
#include "app/RootColumnsBase.h"
#include "appcore/RootAccess.h"
#include "appcore/SidebarColumn.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/http/URL.h"
#include "platform/oauth/OAuthCallbacks.h"
#include "platform/ui/MainThread.h"

namespace tarvel::app {
namespace {

// Null both without a root and when the current one is not a RootColumnsBase; the defaults then
// report not ready and install no handler.
RootColumnsBase* currentRoot() {
    return dynamic_cast<RootColumnsBase*>(RootAccess::current());
}

UrlRouter::Environment withDefaults(UrlRouter::Environment env) {
    if (!env.root)
        env.root = [] { return RootAccess::current(); };
    if (!env.rootIsReady)
        env.rootIsReady = [] {
            auto* root = currentRoot();
            return root && root->isReady();
        };
    if (!env.whenRootReady)
        env.whenRootReady = [](std::function<void()> work) {
            if (auto* root = currentRoot())
                root->setReadyHandler(std::move(work));
        };
    if (!env.openArticle)
        env.openArticle = [](std::string_view id, RootAccess& root) { ArticleOpener().openArticle(id, root); };
    if (!env.oauthCallback)
        env.oauthCallback = [](std::string_view url) { return platform::OAuthCallbacks::handle(url); };
    if (env.importFile.empty())
        env.importFile = platform::Paths::configDirectory() / kImportFileName;
    return env;
}

} // namespace

UrlRouter& UrlRouter::shared() {
    // Never destroyed, so a ready handler holding `this` stays valid until the program ends.
    static UrlRouter* router = new UrlRouter();
    return *router;
}

UrlRouter::UrlRouter(Environment environment) : m_env(withDefaults(std::move(environment))) {
}

void UrlRouter::route(std::string_view url) {
    TARVEL_UI_ASSERT_MAIN();
    if (url.starts_with("tarvel") && url.size() < kShortestRouted)
        return;
    if (url.starts_with(kArticlePrefix)) {
        openArticle(std::string(url.substr(kArticlePrefix.size())));
        return;
    }
    if (url == "tarvel5://import") {
        platform::NotificationCenter::defaultCenter().post(std::string(kDidExportFromTarvel4));
        return;
    }
    if (url == "tarvel4://import") {
        discardImportFile();
        return;
    }
    if (url.starts_with("tkit4://oauth/") || url.starts_with("tarvel5://oauth/")) {
        // Only a well-formed callback on the program's own paths reaches the sign-in, which takes it only while one
        // is pending with the matching state.
        if (platform::URL::make(url)) {
            if (platform::OAuthCallbacks::isCallbackURL(url))
                (void)m_env.oauthCallback(url);
            return;
        }
    }
    // The URL is passed on whole, scheme included; one with no listed scheme is ignored.
    for (std::string_view scheme : {"tarvel:", "tarvel4:", "tarvel5:", "feed:"})
        if (url.starts_with(scheme)) {
            addSubscription(std::string(url));
            return;
        }
}

bool UrlRouter::openUserActivity(std::string_view type, const std::map<std::string, std::any>& userInfo) {
    if (type != kOpenReadLaterItemActivity)
        return false;
    const auto id = userInfo.find("id");
    if (id == userInfo.end())
        return false;
    // The pointer form yields null for a value of another type, where the reference form would
    // throw.
    const auto* name = std::any_cast<std::string>(&id->second);
    if (!name)
        return false;
    route(std::string(kArticlePrefix) + std::string(kReadLaterItemPrefix) + *name);
    return true;
}

void UrlRouter::openArticle(std::string id) {
    if (!m_env.root())
        return;
    // One slot per kind: a second article requested before the root is ready replaces the first,
    // while a waiting subscription stays.
    m_pendingArticle = std::move(id);
    whenReady();
}

void UrlRouter::addSubscription(std::string url) {
    if (!m_env.root())
        return;
    m_pendingSubscription = std::move(url);
    whenReady();
}

void UrlRouter::whenReady() {
    if (m_env.rootIsReady()) {
        runPending();
        return;
    }
    // Installed again on every wait: the root keeps one handler, and another caller may have replaced ours.
    m_env.whenRootReady([this] { runPending(); });
}

void UrlRouter::runPending() {
    auto* root = m_env.root();
    if (!root)
        return;
    // The slot is emptied before the call, so a second run, or one started from within the call,
    // finds nothing to repeat.
    if (auto id = std::exchange(m_pendingArticle, std::nullopt))
        m_env.openArticle(*id, *root);
    if (auto url = std::exchange(m_pendingSubscription, std::nullopt))
        if (auto* sidebar = root->streamsCtrl())
            sidebar->addSubscription(*url);
}

// Nothing takes the previous version's export any more; it is used up all the same, so a later request finds none.
void UrlRouter::discardImportFile() {
    std::error_code ignored;
    // Given an error code, the removal reports failure there instead of throwing; a file already
    // gone is no error.
    std::filesystem::remove(m_env.importFile, ignored);
}

} // namespace tarvel::app
