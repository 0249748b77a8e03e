#include <map>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Check.h"
#include "store/Service.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using platform::localizedString;
using platform::MainQueue;

// While another sign-in screen is shown, a class-level request looks again this often.
constexpr double kAuthorizationRetryDelay = 1.0;

std::mutex s_presenterLock;
std::shared_ptr<ServiceConnectorSignInPresenter> s_presenter; // s_presenterLock

std::map<std::string, ServiceConnector::AuthControllerFactory, std::less<>>& authControllers() {
    static std::map<std::string, ServiceConnector::AuthControllerFactory, std::less<>>
        table; // ServiceConnector::lock()
    TARVEL_CHECK(ServiceConnector::lock().isHeldByCurrentThread());
    return table;
}

// Callers waiting for a class-level sign-in, by the account type's name ("ServiceReddit"). Main.
std::map<std::string, std::vector<ServiceConnector::AuthorizeCompletion>, std::less<>>& pendingAuthorizations() {
    TARVEL_CHECK(MainQueue::isCurrent());
    static std::map<std::string, std::vector<ServiceConnector::AuthorizeCompletion>, std::less<>> pending;
    return pending;
}

} // namespace

std::shared_ptr<ServiceConnectorSignInPresenter> ServiceConnectorSignInPresenter::installed() {
    std::lock_guard guard(s_presenterLock);
    return s_presenter;
}

void ServiceConnectorSignInPresenter::install(std::shared_ptr<ServiceConnectorSignInPresenter> presenter) {
    std::lock_guard guard(s_presenterLock);
    s_presenter = std::move(presenter);
}

void ServiceConnectorSignInPresenter::queueAlert(ServiceConnectorAlert alert, AlertHandler handler) {
    MainQueue::async([alert = std::move(alert), handler = std::move(handler)]() mutable {
        if (auto presenter = installed())
            presenter->runModal(alert, std::move(handler));
        else if (handler)
            handler(false);
    });
}

void ServiceConnector::registerAuthController(std::string_view className, AuthControllerFactory factory) {
    TARVEL_CHECK(className.starts_with(kClassPrefix) && className.ends_with("AuthController") && factory);
    synchronized(lock(), [&] { authControllers().insert_or_assign(std::string(className), std::move(factory)); });
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceConnector::makeRegisteredAuthController(std::string_view className, std::optional<std::string> userid,
                                               ServiceConnectorSignInCompletion completion) {
    auto factory = synchronized(lock(), [&]() -> AuthControllerFactory {
        auto found = authControllers().find(className);
        return found == authControllers().end() ? nullptr : found->second;
    });
    return factory ? factory(std::move(userid), std::move(completion)) : nullptr;
}

std::shared_ptr<ServiceConnectorAuthenticating> ServiceConnector::makeAuthController(std::optional<std::string>,
                                                                                     ServiceConnectorSignInCompletion) {
    return nullptr;
}

std::string ServiceConnector::className() const {
    // The account id begins with its service id: "<service id>/<external id>".
    return std::string(kClassPrefix) + m_userid.substr(0, m_userid.find('/'));
}

void ServiceConnector::syncAuthenticate(Sync& sync) {
    const bool wasAuthenticated = isAuthenticated();
    setAuthenticated(false);
    if (!wasAuthenticated && !sync.sync()) {
        // An edit-only run nobody is waiting for ends quietly.
        editDidFinish(false, userCancelledError());
        return;
    }
    auto title = localizedString("Request Failed");
    if (auto account = user()) {
        if (auto service = account->service())
            title = service->title() + ": " + title;
    }
    // The answer belongs to the run waiting now: one that ended meanwhile leaves the next run alone.
    ServiceConnectorSignInPresenter::queueAlert(
        {.message = std::move(title),
         .info = localizedString("Please re-authorize this account."),
         .ok = localizedString("Sign In"),
         .cancel = localizedString("Later")},
        [weak = weak_from_this(), run = sync.shared_from_this(), position = sync.position()](bool signIn) {
            auto self = weak.lock();
            if (!self || run->position() != position)
                return;
            if (signIn)
                self->reauthorize();
            else if (run->sync())
                self->syncDidFinish(false, userCancelledError());
            else
                self->editDidFinish(false, userCancelledError());
        });
}

void ServiceConnector::reauthorize() {
    if (isAuthenticated()) {
        m_syncer->next();
        return;
    }
    // Only the run that is waiting now may go on: one cancelled meanwhile must not be advanced into a new run.
    const auto position = m_syncer->position();
    addAuthHandler([weak = weak_from_this(), position](Result<> signedIn) {
        auto self = weak.lock();
        if (!self || self->m_syncer->position() != position || self->m_syncer->phase() != Phase::auth)
            return;
        if (signedIn)
            self->m_syncer->next();
        else if (self->m_syncer->sync())
            self->syncDidFinish(false, reportedError(signedIn.error()));
        else
            self->editDidFinish(false, reportedError(signedIn.error()));
    });
}

void ServiceConnector::addAuthHandler(Completion handler) {
    m_authHandlers.push_back(std::move(handler));
    if (m_isAuthenticating)
        return; // the open screen answers this continuation too
    m_isAuthenticating = true;
    presentAuthController();
}

void ServiceConnector::presentAuthController() {
    auto screen = makeAuthController(
        m_userid, [weak = weak_from_this()](bool success, std::optional<std::string> id, std::optional<Error> error) {
            auto self = weak.lock();
            // Without the connector nobody waits; a refused password keeps the screen open all the same.
            return self ? self->signInDidFinish(success, std::move(id), std::move(error))
                        : success || (error && isServiceError(*error) && error->code == 0);
        });
    if (!screen) {
        m_isAuthenticating = false;
        setAuthenticated(false);
        auto handlers = std::exchange(m_authHandlers, {});
        for (auto& handler : handlers)
            handler(fail(silentFailure()));
        return;
    }
    auto presenter = ServiceConnectorSignInPresenter::installed();
    // A screen that cannot be shown is released here, which ends its sign-in as cancelled.
    if (presenter)
        presenter->present(std::move(screen));
}

bool ServiceConnector::signInDidFinish(bool success, std::optional<std::string>, std::optional<Error> error) {
    m_isAuthenticating = false;
    // The screen has just stored the credentials; reading them back is what makes them the connector's.
    setAuthenticated(success && loadCredentials());
    auto handlers = std::exchange(m_authHandlers, {});
    for (auto& handler : handlers)
        handler(resultOf(success, error));
    if (success)
        return true;
    // The user cancelled: the screen goes. Any other failure leaves it open for another attempt.
    return error && isServiceError(*error) && error->code == 0;
}

void ServiceConnector::authorize(std::string typeName, AuthorizeCompletion completion) {
    MainQueue::async([typeName = std::move(typeName), completion = std::move(completion)]() mutable {
        presentClassAuthorization(std::move(typeName), std::move(completion));
    });
}

void ServiceConnector::presentClassAuthorization(std::string typeName, AuthorizeCompletion completion) {
    auto& waiting = pendingAuthorizations()[typeName];
    waiting.push_back(completion);
    if (waiting.size() >= 2)
        return; // a sign-in for this type is under way and answers every waiting caller
    auto presenter = ServiceConnectorSignInPresenter::installed();
    if (presenter && presenter->isPresentingSignIn()) {
        // One sign-in screen at a time: look again once the other may have gone.
        waiting.clear();
        MainQueue::asyncAfter(kAuthorizationRetryDelay, [typeName, completion = std::move(completion)]() mutable {
            presentClassAuthorization(std::move(typeName), std::move(completion));
        });
        return;
    }
    auto screen = makeRegisteredAuthController(
        std::string(kClassPrefix.substr(0, kClassPrefix.find('.') + 1)) + typeName + "AuthController", std::nullopt,
        [typeName](bool success, std::optional<std::string> id, std::optional<Error> error) {
            // A screen of ours succeeds only once it wrote the account, so the id is there.
            auto signedIn = resultOf(success, std::move(error)).transform([&] { return id.value_or(""); });
            return finishAuthorization(std::move(signedIn), typeName);
        });
    if (!screen) {
        // A type without a sign-in screen can never answer; every waiting caller learns so at once.
        finishAuthorization(fail(silentFailure()), typeName);
        return;
    }
    // Released unshown when there is no main window, which ends the sign-in as cancelled.
    MainQueue::async([screen = std::move(screen)]() mutable {
        if (auto shown = ServiceConnectorSignInPresenter::installed())
            shown->present(std::move(screen));
    });
}

bool ServiceConnector::finishAuthorization(Result<std::string> userId, const std::string& typeName) {
    auto waiting = std::exchange(pendingAuthorizations()[typeName], {});
    // Each thread's connection reads the newest committed state, so the account the screen stored is visible here.
    for (auto& completion : waiting)
        completion(userId);
    return true;
}

} // namespace tarvel
