/*
 * Drives one account's sync run from phase to phase, calling the delegate at each stop, and
 * applies the removals the run has collected. start() resets the run and makes the first next()
 * call; the run then rests in its phase until next(), fail() or cancel() is called. The end flag
 * is kept apart from the phase, so a run in success or error is over only once that flag is set
 * too. Phase, end flag and sync flag are written through setters that work out the syncing state
 * again. The delete methods depend on lists and flags that reset() clears together.
 */
#include "sync/ServiceConnector_Sync.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/ObjectData.h"
#include "store/SavedSearch.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using platform::Field;
using platform::NotificationCenter;
using Phase = ServiceConnectorSyncPhase;

// The frame the four removals share: the flag is set before the list is looked at, so a list that grows later in
// the run is not applied again.
template <typename Body> void applyOnce(bool& flag, const std::vector<std::string>& ids, Body body) {
    if (flag)
        return;
    flag = true;
    // The list is walked in place, so a body must not append to the same list: growth could
    // invalidate the iterators of this loop.
    for (const auto& id : ids)
        body(id);
}

// A removed tag or saved search stays, hidden and empty; one already hidden is left as it is.
template <typename T> void unlistAndEmpty(platform::Database& database, const std::string& id) {
    auto object = database.object<T>(id);
    if (!object)
        return;
    auto stream = database.object<Stream>(object->id());
    if (!stream || !stream->listed())
        return;
    stream->setListed(false);
    object->descending().removeAll(); // ascending mirrors it
    stream->setUnreadCount(0);
    stream->setStarredCount(0);
}

} // namespace

std::shared_ptr<ServiceConnectorSync> ServiceConnectorSync::create(std::string userId) {
    // weak_from_this() and shared_from_this() need a shared owner. Without one, the first change
    // of the syncing state would throw std::bad_weak_ptr.
    return std::make_shared<ServiceConnectorSync>(std::move(userId));
}

ServiceConnectorSync::ServiceConnectorSync(std::string userId) : m_userId(std::move(userId)) {
}

void ServiceConnectorSync::setDelegate(std::weak_ptr<ServiceConnectorSyncDelegate> delegate) {
    m_delegate = std::move(delegate);
}

std::shared_ptr<ServiceConnectorSyncDelegate> ServiceConnectorSync::delegate() const {
    return m_delegate.lock();
}

bool ServiceConnectorSync::isStopped() const {
    // Loaded once, so that the three comparisons judge the same phase even while main moves on.
    // Success is not a stop: a run that ended well answers false here.
    const auto phase = m_phase.load();
    return phase == Phase::none || phase == Phase::cancelled || phase == Phase::error;
}

void ServiceConnectorSync::start(bool sync) {
    if (!platform::MainQueue::isCurrent()) {
        // The weak pointer keeps a posted start from prolonging the run's life; if the run is gone
        // by then, the start is dropped.
        platform::MainQueue::async([weak = weak_from_this(), sync] {
            if (auto self = weak.lock())
                self->start(sync);
        });
        return;
    }
    if (phase() == Phase::cancelled && !isEnded()) {
        // Requests made while waiting merge into one, and a full one wins: false then true gives
        // true, and so does true then false.
        m_startAfterCancel = m_startAfterCancel.value_or(false) || sync;
        return;
    }
    if (phase() == Phase::none || isEnded()) {
        // The order matters: reset() clears the sync flag, so setSync() must follow it, and the
        // generation rises before next() so that work begun in syncerPrepare() already reads the
        // new number.
        reset();
        m_generation.fetch_add(1);
        setSync(sync);
        next();
        return;
    }
    // next() reads the flag when it leaves edit, so a run still in began, auth or edit gains the
    // fetch step. One that is already in sync had the flag set.
    if (sync)
        setSync(true);
}

void ServiceConnectorSync::next() {
    if (isEnded()) {
        postStateDidChange();
        return;
    }
    auto delegate = m_delegate.lock();
    // The cases that advance store the new phase before calling the delegate, so a delegate that
    // answers at once with next() continues from there. An edit-only run takes three calls: began,
    // edit, success with the end flag. A full run takes five: began, edit, sync, success, then the
    // end.
    switch (phase()) {
    case Phase::none:
        setPhase(Phase::began);
        if (delegate)
            delegate->syncerPrepare(*this);
        break;
    case Phase::began:
    // Signing in leads back to edit whichever step failed, so a full run that lost its sign-in
    // during sync passes through edit again before it fetches.
    case Phase::auth:
        setPhase(Phase::edit);
        if (delegate)
            delegate->syncerEdit(*this);
        break;
    case Phase::edit:
        if (sync()) {
            setPhase(Phase::sync);
            if (delegate)
                delegate->syncerSync(*this);
        } else {
            setPhase(Phase::success);
            // This path sets the end flag together with the phase and goes straight to
            // syncerDidEnd(), without syncerWillEnd().
            setEnded(true);
            if (delegate)
                delegate->syncerDidEnd(*this);
        }
        break;
    case Phase::sync:
        setPhase(Phase::success); // not ended: the clean step follows
        if (delegate)
            delegate->syncerDidSucceed(*this);
        break;
    case Phase::clean:
        break;
    case Phase::cancelled:
        break; // its end comes from cancel()
    case Phase::error:
    case Phase::success:
        if (delegate)
            delegate->syncerWillEnd(*this);
        // Set between the two calls: in syncerWillEnd() the run still counts as going on, while a
        // start() made from syncerDidEnd() on main begins a new run.
        setEnded(true);
        if (delegate)
            delegate->syncerDidEnd(*this);
        break;
    }
    postStateDidChange();
}

void ServiceConnectorSync::fail(std::optional<Error> error) {
    if (error && isUnableToSignInError(*error)) {
        setPhase(Phase::auth);
        if (auto delegate = m_delegate.lock())
            delegate->syncerAuthenticate(*this);
        return;
    }
    // Kept as no error at all, so the interface has no message to show for it.
    m_error = error ? reportedError(*error) : std::nullopt;
    // The error is stored first because next() takes the error case at once, and the delegate's
    // end calls may read error().
    setPhase(Phase::error);
    next();
}

void ServiceConnectorSync::cancel() {
    // A second cancel() stops here, so the delegate is not asked twice to wait for the same queued
    // work.
    if (phase() == Phase::none || phase() == Phase::cancelled || isEnded())
        return;
    setPhase(Phase::cancelled);
    auto delegate = m_delegate.lock();
    if (!delegate) {
        endCancelled();
        return;
    }
    delegate->syncerDidCancel(*this);
    postStateDidChange();
    // The end's reset replaces the sets that the stores the run already queued still read, and a new run would
    // reset them again: both wait for those stores.
    delegate->syncerAfterQueuedWork(*this, [weak = weak_from_this(), position = position()] {
        // The position was taken after syncerDidCancel(). If it was 12 and a reset() came in
        // between, it is now 14 and this late callback does nothing.
        if (auto self = weak.lock(); self && self->position() == position)
            self->endCancelled();
    });
}

void ServiceConnectorSync::endCancelled() {
    setEnded(true);
    if (auto delegate = m_delegate.lock())
        delegate->syncerDidEnd(*this);
    postStateDidChange();
    // The request is taken out before start() runs, so it is used once. The end flag is already
    // set, so start() begins a run instead of storing the request again.
    if (auto sync = std::exchange(m_startAfterCancel, std::nullopt))
        start(*sync);
}

void ServiceConnectorSync::reset() {
    setSync(false); // first, so that clearing the end flag cannot make a finished full run look syncing again
    setPhase(Phase::none);
    setEnded(false);
    m_error.reset();
    deleteFolderIds.clear();
    deleteFeedIds.clear();
    deleteSearchIds.clear();
    deleteTagIds.clear();
    // These go back with the lists: a flag left true would make the next run skip its removals.
    didDeleteFeeds = didDeleteFolders = didDeleteSearches = didDeleteTags = false;
    since.reset();
    hasSubscriptionChanges = false;
    cachingHeaders.clear();
    archivedItemIds.clear();
    mergedItemIds.clear();
    setUnreadItemIds({});
    setStarredItemIds({});
    data.clear();
}

void ServiceConnectorSync::setUnreadItemIds(std::vector<std::string> ids) {
    m_unreadItemIds = std::move(ids);
    // Built from the member, since ids has been moved from. The list keeps order and repeats while
    // the set serves lookups: "a", "b", "a" gives three entries and two.
    m_unreadItemIdsSet = std::unordered_set<std::string>(m_unreadItemIds.begin(), m_unreadItemIds.end());
}

void ServiceConnectorSync::setStarredItemIds(std::vector<std::string> ids) {
    m_starredItemIds = std::move(ids);
    m_starredItemIdsSet = std::unordered_set<std::string>(m_starredItemIds.begin(), m_starredItemIds.end());
}

void ServiceConnectorSync::setPhase(Phase phase) {
    m_phase.store(phase);
    // Counted even if the phase stays the same, so reset() adds two, one here and one in
    // setEnded(). setSync() adds none, so widening a run does not outdate the report of a step
    // under way.
    m_position.fetch_add(1);
    updateIsSyncing();
}

void ServiceConnectorSync::setEnded(bool ended) {
    m_ended.store(ended);
    m_position.fetch_add(1);
    updateIsSyncing();
}

void ServiceConnectorSync::setSync(bool sync) {
    m_sync.store(sync);
    updateIsSyncing();
}

void ServiceConnectorSync::updateIsSyncing() {
    // A full run counts as syncing from setSync(true) in start(), while the phase is still none,
    // until it is cancelled or ended.
    const bool syncing = m_sync.load() && !m_ended.load() && m_phase.load() != Phase::cancelled;
    if (m_isSyncing.exchange(syncing) == syncing)
        return;
    NotificationCenter::defaultCenter().post(std::string(kUserSyncStateDidChange), shared_from_this(),
                                             {{"id", m_userId}});
}

void ServiceConnectorSync::postStateDidChange() {
    // Without a delegate the notification still goes out, with this default object.
    platform::NotificationObject object;
    if (auto delegate = m_delegate.lock()) {
        if (auto connector = std::dynamic_pointer_cast<ServiceConnector>(delegate))
            object = connector;
        else
            object = delegate;
    }
    NotificationCenter::defaultCenter().post(std::string(kSyncStateDidChange), std::move(object));
}

void ServiceConnectorSync::deleteFeeds(platform::Database& database) {
    applyOnce(didDeleteFeeds, deleteFeedIds, [&](const std::string& id) {
        auto feed = database.object<Feed>(id);
        if (!feed)
            return;
        auto stream = database.object<Stream>(feed->id());
        if (!stream)
            return;
        stream->setListed(false);
        auto user = feed->user();
        if (!user)
            return; // a feed without an account has no articles to mark
        // Of five articles, one unread, one starred, one already deleted and two plain, only the
        // two plain ones are changed.
        database.query<Item>()
            .filter(Field(Item::Properties::user) == user && Field(Item::Properties::feed) == feed &&
                    Field(Item::Properties::unread) != 1 && Field(Item::Properties::starred) != 1 &&
                    Field(Item::Properties::deleted) == false)
            .setValue(Item::Properties::deleted, true);
    });
}

void ServiceConnectorSync::deleteFolders(platform::Database& database) {
    applyOnce(didDeleteFolders, deleteFolderIds, [&](const std::string& id) {
        auto folder = database.object<Folder>(id);
        if (!folder)
            return;
        auto stream = database.object<Stream>(folder->id());
        if (!stream)
            return; // a folder without a row is left alone
        // Fetched while the row still exists, since the data is reached through it.
        auto streamData = stream->data().objects();
        database.remove(folder);
        database.remove(streamData);
        database.remove(stream);
    });
}

void ServiceConnectorSync::deleteSearches(platform::Database& database) {
    applyOnce(didDeleteSearches, deleteSearchIds,
              [&](const std::string& id) { unlistAndEmpty<SavedSearch>(database, id); });
}

void ServiceConnectorSync::deleteTags(platform::Database& database) {
    applyOnce(didDeleteTags, deleteTagIds, [&](const std::string& id) { unlistAndEmpty<Tag>(database, id); });
}

} // namespace tarvel
