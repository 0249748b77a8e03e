/*
 * Checks the sync server's account, finds or makes the account's zone, and keeps the change tokens
 * that mark how far this computer has read it. prepare() runs a chain of answers: status, cloud
 * user, zone fetch, then a zone save when the fetch did not find it. What the chain learns stays
 * in flags and a found epoch, which takeZoneRefill() uses up to decide whether the records must go
 * up again; queueRefill() then drops the tokens and orders the upload. Tokens and the resume point
 * live in the account's data and are written on the writer, while m_lock guards the values other
 * threads read.
 */
#include "services/cloudrecords/CoreCloud.h"

#include <glib.h>

#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchZonesOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Check.h"
#include "store/Edit.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/CoreKeychain.h"

namespace tarvel::services {

std::atomic<int> CoreCloud::batchSize = CoreCloud::kDefaultBatchSize;
std::atomic<double> CoreCloud::batchSizeResetTime = 0;

namespace {

// The account is the user's, not a container's: any container answers the sign-in check. This one has no records.
constexpr std::string_view kDefaultContainerIdentifier = "iCloud.com.tarvelapp";

// GLib allocates the encoded text, so it is copied into a string and released with g_free.
std::string base64(std::string_view bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(encoded);
    g_free(encoded);
    return text;
}

// GLib's decoder skips what is not base64; a stored value with anything else in it is damaged, so it reads as none.
std::optional<std::string> strictBase64Decode(std::string_view text) {
    // Padded base64 comes in groups of four characters, so a cut-off value such as "QUJ" is
    // refused before any decoding.
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    // At most two trailing '=' count as padding; one anywhere else fails the loop below. "QQ=="
    // has padding 2, so only its two Q are checked, while "====" fails at its first character.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool valid =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!valid)
            return std::nullopt;
    }
    // A string_view need not end in a zero byte, but the GLib decoder reads up to one.
    const std::string terminated(text);
    gsize length = 0;
    guchar* decoded = g_base64_decode(terminated.c_str(), &length);
    // Built with the decoded length, since token bytes may contain zeros that would end a C string
    // early.
    std::string bytes(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    return bytes;
}

} // namespace

CoreCloud::CoreCloud(std::string_view containerIdentifier, const std::shared_ptr<CoreCloudDelegate>& delegate)
    : m_delegate(delegate) {
    TARVEL_CHECK(delegate != nullptr);
    auto user = delegate->user();
    TARVEL_CHECK(user != nullptr); // the connector is made for a stored account
    m_container = cloud::Container::create(std::string(containerIdentifier), CoreKeychain::backend());
    m_database = m_container->privateDatabase();
    // The zone carries the account's id as its name, so every computer must use the same id for
    // the account to meet in one zone.
    m_zone = cloud::ZoneId{user->id()};
}

std::shared_ptr<CoreCloudFeeds> CoreCloudFeeds::create(const std::shared_ptr<CoreCloudDelegate>& delegate) {
    auto engine = std::make_shared<CoreCloudFeeds>(delegate);
    // Runs only after make_shared: prepare() takes weak_from_this(), which is empty inside the
    // constructor, and its answers would then treat the engine as already gone.
    engine->prepare(nullptr);
    return engine;
}

std::shared_ptr<CoreCloudLater> CoreCloudLater::create(const std::shared_ptr<CoreCloudDelegate>& delegate) {
    auto engine = std::make_shared<CoreCloudLater>(delegate);
    engine->prepare(nullptr);
    return engine;
}

// Needs no engine or stored account, so a sign-in screen can ask before there is either. Every
// path answers once through the main queue.
void CoreCloud::accountStatus(std::function<void(bool, std::optional<std::string>)> completion) {
    auto container = cloud::Container::create(std::string(kDefaultContainerIdentifier), CoreKeychain::backend());
    // The container rides along so that it lives until its answer comes.
    container->accountStatus([container, completion = std::move(completion)](cloud::AccountStatus status,
                                                                             std::optional<cloud::CloudError> error) {
        // The error says more than the status when the server refused the password or the address waits for its
        // confirmation.
        if (status != cloud::AccountStatus::available) {
            // An error without words of its own falls through to the message for the status.
            if (auto text = accountErrorText(error)) {
                platform::MainQueue::async([completion, text] { completion(false, text); });
                return;
            }
        }
        bool ok = false;
        std::optional<std::string> message;
        switch (status) {
        case cloud::AccountStatus::available:
            ok = true;
            break;
        case cloud::AccountStatus::noAccount:
            message = "Cloud Sync on this computer is currently not available. Please make sure that:\n\n"
                      "\u2192 The sync server in the account's settings is running\n\n"
                      "\u2192 Its user name and password are right\n";
            break;
        case cloud::AccountStatus::restricted:
            message =
                platform::localizedString("The Cloud Sync account is not available. The sync server denied access.");
            break;
        // Takes every status not named above, so a caller never gets a failure without a message.
        default:
            message = platform::localizedString(
                "An error occurred during an attempt to retrieve the account status. Please try again.");
            break;
        }
        platform::MainQueue::async([completion, ok, message] { completion(ok, message); });
    });
}

std::optional<std::string> CoreCloud::accountErrorText(const std::optional<cloud::CloudError>& error) {
    if (!error)
        return std::nullopt;
    // Asked before the refused password, so an error that is both shows the address to confirm
    // first.
    if (auto address = error->unconfirmedPlainHttpAddress())
        return platform::localizedString("The sync server ") + *address +
               platform::localizedString(" is reached over plain http, which sends the password unencrypted. Confirm "
                                         "this address in the account's settings to use it.");
    if (error->isCredentialsRefused())
        return platform::localizedString(kCredentialsRefusedMessage) + " " +
               platform::localizedString("Check the sync server's user name and password, then try again.");
    return std::nullopt;
}

void CoreCloud::prepare(std::function<void(bool)> completion) {
    // Makes the completion optional for every exit below; create() passes none.
    auto done = [completion = std::move(completion)](bool ok) {
        if (completion)
            completion(ok);
    };
    m_container->accountStatus(
        [weak = weak_from_this(), done](cloud::AccountStatus status, std::optional<cloud::CloudError> error) {
            // Each answer locks the weak pointer anew, so a pending request does not keep an
            // engine alive that its connector has dropped.
            auto self = weak.lock();
            if (!self) {
                done(false);
                return;
            }
            {
                std::lock_guard lock(self->m_lock);
                // Set before accountStatusDidArrive(), so a delegate told of the change already
                // reads this check's reason. An available account clears the reason of an earlier
                // failure. The lock ends with this block, because the delegate may call
                // accountError(), which takes the same non-recursive mutex.
                self->m_accountError = status == cloud::AccountStatus::available ? std::nullopt : error;
            }
            // A refused password goes into the error log the account's settings show, once per check, in words.
            if (error && error->isCredentialsRefused()) {
                // Changes a copy: m_accountError keeps the store's own description, and the code
                // stays the same so that handle() judges it alike.
                cloud::CloudError logged = *error;
                logged.description =
                    platform::localizedString(kCredentialsRefusedMessage) + " (" + error->description + ")";
                self->handle(logged);
            }
            self->accountStatusDidArrive(status);
            if (status != cloud::AccountStatus::available) {
                done(false);
                return;
            }
            self->m_container->userRecordId([weak, done](std::optional<cloud::RecordId> id, auto) {
                auto again = weak.lock();
                if (!again) {
                    done(false);
                    return;
                }
                // Without an id the user known from an earlier check stays, and the zone step goes
                // ahead anyway.
                if (id) {
                    std::lock_guard lock(again->m_lock);
                    again->m_cloudUser = std::move(id);
                }
                again->ensureZone(done);
            });
        });
}

// Cloud worker: every status answer comes here, one at a time.
void CoreCloud::accountStatusDidArrive(cloud::AccountStatus status) {
    const bool available = status == cloud::AccountStatus::available;
    const bool had = m_isCloudAvailable.exchange(available);
    // The first answer is passed on even when it equals the initial value: unavailable at first
    // leaves `had` and `available` both false, but the delegate still hears it. A second
    // unavailable answer is silent. Both flags are stored before the delegate is called, so it
    // reads the new state.
    const bool wasReady = m_isReady.exchange(true);
    if (wasReady && had == available)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->coreCloudDidChangeAccountStatus(*this);
}

// Reports false only when the engine has gone before the fetch answers; a failed save still ends
// with true.
void CoreCloud::ensureZone(std::function<void(bool)> completion) {
    auto fetch = std::make_shared<cloud::FetchZonesOperation>(std::vector{m_zone});
    fetch->onCompleted = [weak = weak_from_this(), completion](std::map<cloud::ZoneId, cloud::ChangeToken> zones,
                                                               std::optional<cloud::CloudError> error) {
        auto self = weak.lock();
        if (!self) {
            completion(false);
            return;
        }
        if (!zones.empty() && zones.begin()->first.name == self->m_zone.name) {
            // Kept for takeZoneRefill(), which compares it with the epoch inside the stored
            // tokens.
            self->m_foundEpoch = zones.begin()->second.epoch;
            completion(true);
            return;
        }
        // Only a fetch that ended without error or with zoneNotFound proves that the zone was
        // absent. After a network failure the save below runs too, but m_zoneMade stays unset,
        // since the zone may have been there with all its records and a refill would be wrong.
        const bool missing = !error || error->is(cloud::CloudErrorCode::zoneNotFound);
        // Missing, or the fetch failed: saving an existing zone leaves it as it is, so saving is always safe.
        auto save =
            std::make_shared<cloud::ModifyZonesOperation>(std::vector{self->m_zone}, std::vector<cloud::ZoneId>{});
        save->onCompleted = [weak, completion, missing](auto, auto, std::optional<cloud::CloudError> saveError) {
            if (auto again = weak.lock(); again && missing && !saveError)
                again->m_zoneMade = true;
            completion(true);
        };
        self->m_database->add(save);
    };
    m_database->add(fetch);
}

// All three marks are taken before the verdict. Inside the return expression, short-circuiting
// could leave one set, and the next prepare would refill a second time.
bool CoreCloud::takeZoneRefill() {
    const bool made = takeZoneMade();
    const bool recreated = takeZoneRecreated();
    const std::uint64_t epoch = m_foundEpoch.exchange(kNoEpoch);
    const auto token = this->token();
    const auto initial = initialSyncToken();
    // With a zone found at epoch 5, a token of epoch 3 is stale and one of epoch 5 is not. No
    // token, or no epoch found, proves nothing and counts as current.
    auto stale = [epoch](const std::optional<cloud::ChangeToken>& held) {
        return held && epoch != kNoEpoch && held->epoch != epoch;
    };
    // A zone just made needs a refill only if the account holds a token, which shows it synced
    // before; a new account without tokens has lost nothing.
    return recreated || (made && (token || initial)) || stale(token) || stale(initial);
}

void CoreCloud::queueRefill(const std::shared_ptr<User>& account, platform::Database& database,
                            const std::function<void()>& queueUpload) {
    setUpdatedToken(std::nullopt);
    setToken(std::nullopt);
    setInitialSyncToken(std::nullopt);
    // Emptied before the save below, which writes whatever the engine holds at that moment.
    setInitialFetchData({});
    saveInitialFetchData();
    auto queue = Edit::queue(database, *account).objects();
    // Counted before queueUpload() runs, so that the edits it adds can be told from the older ones
    // by their position.
    const std::size_t queuedBefore = queue.size();
    queueUpload();
    if (queuedBefore == 0)
        return;
    // The queue must list edits by stamp, with the new ones last. With two older edits stamped 100
    // and 105 and three new ones, indexes 2 to 4 all get 99 and so come before both.
    const double ahead = queue.front()->stamp() - 1;
    auto all = Edit::queue(database, *account).objects();
    for (std::size_t i = queuedBefore; i < all.size(); ++i)
        all[i]->setStamp(ahead);
}

std::optional<cloud::CloudError> CoreCloud::accountError() const {
    std::lock_guard lock(m_lock);
    return m_accountError;
}

std::optional<cloud::RecordId> CoreCloud::cloudUser() const {
    std::lock_guard lock(m_lock);
    return m_cloudUser;
}

std::string CoreCloud::encodeToken(const cloud::ChangeToken& token) {
    return base64(token.bytes());
}

// Two ways to none: text that is not strict base64, and bytes that fromBytes() does not accept as
// a token.
std::optional<cloud::ChangeToken> CoreCloud::decodeToken(std::string_view text) {
    auto bytes = strictBase64Decode(text);
    if (!bytes)
        return std::nullopt;
    return cloud::ChangeToken::fromBytes(*bytes);
}

// A gone delegate, a missing account, no value and a damaged value all read as none, so a caller
// cannot tell them apart and starts as if no token had been stored.
std::optional<cloud::ChangeToken> CoreCloud::storedToken(std::string_view key) const {
    auto delegate = m_delegate.lock();
    auto user = delegate ? delegate->user() : nullptr;
    if (!user)
        return std::nullopt;
    auto text = user->dataValue(key);
    if (!text)
        return std::nullopt;
    return decodeToken(*text);
}

void CoreCloud::storeToken(std::string_view key, const std::optional<cloud::ChangeToken>& token) {
    // Checked before the early return, so a call from the wrong thread is caught even when there
    // is no account to write to.
    TARVEL_CHECK(Store::IO::writer()->isCurrent());
    auto delegate = m_delegate.lock();
    auto user = delegate ? delegate->user() : nullptr;
    if (!user)
        return;
    // None is written as well, as an empty value under the key; otherwise a dropped token would
    // still be read next time.
    if (token)
        user->setDataValue(encodeToken(*token), key);
    else
        user->setDataValue(std::nullopt, key);
}

std::optional<cloud::ChangeToken> CoreCloud::initialSyncToken() const {
    return storedToken(kInitialSyncToken);
}
void CoreCloud::setInitialSyncToken(const std::optional<cloud::ChangeToken>& token) {
    storeToken(kInitialSyncToken, token);
}
std::optional<cloud::ChangeToken> CoreCloud::token() const {
    return storedToken(kToken);
}
void CoreCloud::setToken(const std::optional<cloud::ChangeToken>& token) {
    storeToken(kToken, token);
}

std::optional<cloud::ChangeToken> CoreCloud::updatedToken() const {
    std::lock_guard lock(m_lock);
    return m_updatedToken;
}

// Changes memory only. Until the token is committed to the account's data, a restart goes on from
// the older stored one and fetches the later changes again.
void CoreCloud::setUpdatedToken(std::optional<cloud::ChangeToken> token) {
    std::lock_guard lock(m_lock);
    m_updatedToken = std::move(token);
}

// Returns a copy, so the caller can read it without the lock. Reading, changing and setting take
// the lock separately, so a change another thread makes in between is overwritten.
CoreCloud::InitialFetch CoreCloud::initialFetchData() const {
    return synchronized(m_initialFetchDataLock, [&] { return m_initialFetchData; });
}

void CoreCloud::setInitialFetchData(InitialFetch data) {
    synchronized(m_initialFetchDataLock, [&] { m_initialFetchData = std::move(data); });
}

void CoreCloud::saveInitialFetchData() {
    TARVEL_CHECK(Store::IO::writer()->isCurrent());
    auto delegate = m_delegate.lock();
    auto user = delegate ? delegate->user() : nullptr;
    if (!user)
        return;
    // Encodes a snapshot, so the lock is not held during the encoding or the write. When it cannot
    // be encoded, the key is emptied, so that an outdated resume point does not stay behind.
    const auto json = initialFetchData().json();
    if (json)
        user->setDataValue(std::string_view(*json), kInitialFetch);
    else
        user->setDataValue(std::nullopt, kInitialFetch);
}

} // namespace tarvel::services
