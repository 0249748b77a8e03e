/*
 * Builds the sidebar's sections of rows for one user, or for one folder, and keeps them current as
 * the store changes. The query, its connection and the throttling state are worked with on the
 * store's reader; there a change leads through throttledRebuild to rebuildTree, which posts the
 * finished tree to main. applyTree takes it over, moves the table's rows through the delegate and
 * reports back to the reader by didApply, which restarts the interval. The selected stream and the
 * observation token are shared between threads and are reached under the object's monitor.
 */
#include "lists/StreamsSource.h"

#include <utility>

#include "lists/TreeChanges.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Check.h"
#include "store/Folder.h"
#include "store/Settings.h"
#include "store/State.h"
#include "store/User.h"

namespace tarvel::lists {

using platform::Field;

std::shared_ptr<StreamsSource> StreamsSource::create(const User& user, const Folder* folder,
                                                     std::optional<Stream::Object> selectedStream) {
    std::shared_ptr<StreamsSource> source(new StreamsSource(user, folder, std::move(selectedStream)));
    // A separate step, because the callbacks registered there need a weak pointer, which exists
    // only once a shared_ptr owns the source. The first tree is in place when this returns.
    start(source);
    return source;
}

// Creation counts as an update, so changes within the first interval are gathered into one delayed
// rebuild.
StreamsSource::StreamsSource(const User& user, const Folder* folder, std::optional<Stream::Object> selectedStream)
    : m_userId(user.id()), m_folderId(folder ? std::optional<std::string>(folder->id()) : std::nullopt),
      m_userDefaults(User::Defaults::forUser(user)), m_lastUpdate(platform::Clock::current().now()),
      m_selectedStream(std::move(selectedStream)) {
}

void StreamsSource::start(const std::shared_ptr<StreamsSource>& source) {
    std::weak_ptr<StreamsSource> weak = source;
    // The only wait on the reader: nothing the reader runs ever waits for main.
    io()->performAndWait(false, [weak](platform::Database& database) {
        if (auto self = weak.lock())
            self->loadInitialTree(database);
    });
    source->m_sortObservation =
        source->m_userDefaults->addObserver(User::Defaults::Key::sortSubscriptions, [weak](const auto&) {
            // Moves to the reader, where the throttling state is kept.
            io()->perform(false, [weak](platform::Database&) {
                if (auto self = weak.lock())
                    self->setNeedsUpdate(false);
            });
        });
    source->m_tagsObservation =
        source->m_userDefaults->addObserver(User::Defaults::Key::listTagsInStarred, [weak](const auto&) {
            if (auto self = weak.lock())
                self->listTagsInStarredDidChange();
        });
}

StreamsSource::~StreamsSource() {
    m_sortObservation.reset();
    m_tagsObservation.reset();
    m_delegate.reset();
    // Ended outside the monitor: a delivery running on the reader may be about to take it.
    auto token = synchronized(*this, [&] { return std::move(m_token); });
    token.invalidate();
    // The query and the rows belong to the reader's connection and are let go there.
    if (m_results && !io()->isCurrent()) {
        auto held =
            std::make_shared<std::pair<std::optional<platform::Results<Stream>>, std::shared_ptr<platform::Database>>>(
                std::move(m_results), std::move(m_database));
        // Resetting the first half lets the query go while the second still holds its database; a
        // pair destroyed whole would drop the second half first.
        io()->perform(false, [held](platform::Database&) { held->first.reset(); });
    }
}

const std::shared_ptr<Store::IO>& StreamsSource::io() {
    return Store::IO::reader();
}

// --- reader ---

void StreamsSource::loadInitialTree(platform::Database& database) {
    m_database = database.shared_from_this();
    if (auto user = database.object<User>(m_userId))
        m_results.emplace(database.query<Stream>().filter(Field(Stream::Properties::user) == *user &&
                                                          Field(Stream::Properties::listed) == true));
    auto tree = build();
    // Written directly and not through applyTree: the creating thread is waiting in start and has
    // not handed the source out yet.
    m_data = std::move(tree.sections);
    publishRequestErrors(tree.hasRequestErrors);
    if (!m_results)
        return; // an account the store does not know has nothing to follow
    std::weak_ptr<StreamsSource> weak = weak_from_this();
    auto token = m_results->observe([weak](const platform::Results<Stream>&, const platform::CollectionChange&) {
        if (auto self = weak.lock())
            self->streamsDidChange();
    });
    synchronized(*this, [&] { m_token = std::move(token); });
}

SourceTree StreamsSource::build() {
    SourceInputs inputs;
    inputs.database = m_database.get();
    inputs.userId = m_userId;
    inputs.userDefaults = m_userDefaults;
    inputs.folderId = m_folderId;
    inputs.selectedStream = selectedStream();
    inputs.stateFilter = stateFilter();
    inputs.folderLayout = platform::UserDefaults::standard()->integer(Settings::rawValue(Settings::Key::folderLayout));
    SourceTree tree;
    // The streams and the sections made from them are read in one block. For an account the store
    // does not know the streams stay empty, and buildSections still runs.
    m_database->read([&] {
        if (m_results)
            inputs.streams = columnStreams(m_results->objects(), m_folderId, *m_database);
        tree = buildSections(inputs);
    });
    return tree;
}

void StreamsSource::streamsDidChange() {
    throttledRebuild();
}

void StreamsSource::setNeedsUpdate(bool immediately) {
    if (immediately) {
        // rebuildTree copies this flag into the task it posts, so it can be cleared as soon as the
        // call returns, although the tree is applied later.
        m_rebuildingAtOnce = true;
        rebuildTree();
        m_rebuildingAtOnce = false;
    } else
        throttledRebuild();
}

void StreamsSource::throttledRebuild() {
    // With an interval of 2 s, for example, a change 0.5 s after the last stamp waits another 1.5
    // s, while one after 3 s is built at once.
    if (secondsSinceLastUpdate() < kUpdateInterval) {
        setNeedsDelayedUpdate();
        return;
    }
    // Stamped before the build, so that changes arriving while the tree is on its way to main are
    // held back; didApply stamps again.
    m_lastUpdate = platform::Clock::current().now();
    rebuildTree();
}

void StreamsSource::setNeedsDelayedUpdate() {
    m_needsDelayedUpdate = true;
    // One flag says there is work, the other that a timer runs. Ten changes within one interval
    // thus share one timer and end in one rebuild.
    if (m_delayedUpdateScheduled)
        return;
    m_delayedUpdateScheduled = true;
    std::weak_ptr<StreamsSource> weak = weak_from_this();
    // The main queue serves only as the timer; the work goes back to the reader.
    platform::MainQueue::asyncAfter(kUpdateInterval - secondsSinceLastUpdate(), [weak] {
        if (weak.expired())
            return;
        io()->perform(false, [weak](platform::Database&) {
            if (auto self = weak.lock())
                self->performDelayedUpdate();
        });
    });
}

void StreamsSource::performDelayedUpdate() {
    // Cleared first, or setNeedsDelayedUpdate below would take this timer for one still running
    // and schedule none.
    m_delayedUpdateScheduled = false;
    if (!hasToken() || !m_needsDelayedUpdate)
        return; // going, or a rebuild since has done the work
    if (secondsSinceLastUpdate() < kUpdateInterval) {
        setNeedsDelayedUpdate(); // the stamp moved on meanwhile: wait for the rest of the interval
        return;
    }
    m_lastUpdate = platform::Clock::current().now();
    rebuildTree();
}

void StreamsSource::rebuildTree(std::function<void()> completion) {
    // Cleared before the build, which covers the changes so far; a timer still running then finds
    // nothing to do.
    m_needsDelayedUpdate = false;
    auto tree = build();
    publishRequestErrors(tree.hasRequestErrors);
    std::weak_ptr<StreamsSource> weak = weak_from_this();
    platform::MainQueue::async([weak, sections = std::move(tree.sections), completion = std::move(completion),
                                throttled = !m_rebuildingAtOnce] {
        // If the source is gone by now, the tree is dropped and the completion is not called.
        if (auto self = weak.lock())
            self->applyTree(sections, completion, throttled);
    });
}

void StreamsSource::didApply(bool retry) {
    // The interval counts from the end of the work on main. After a refused tree the wait is
    // therefore nearly a full interval, and the tree is built anew rather than kept.
    m_lastUpdate = platform::Clock::current().now();
    if (retry)
        setNeedsDelayedUpdate();
}

double StreamsSource::secondsSinceLastUpdate() const {
    return std::chrono::duration<double>(platform::Clock::current().now() - m_lastUpdate).count();
}

void StreamsSource::publishRequestErrors(std::optional<bool> hasErrors) {
    // No value leaves the last published flag standing.
    if (!hasErrors)
        return;
    std::weak_ptr<StreamsSource> weak = weak_from_this();
    platform::MainQueue::async([weak, flag = *hasErrors] {
        if (auto self = weak.lock())
            self->applyRequestErrors(flag);
    });
}

// --- main ---

void StreamsSource::applyTree(Tree tree, const std::function<void()>& completion, bool throttled) {
    bool retry = false;
    auto delegate = m_delegate.lock();
    // Checked before the delegate's state: with no row changing place, the new data can be taken
    // even while the delegate is busy.
    if (hasSameRows(m_data, tree)) {
        m_data = std::move(tree); // new titles and counts; the table has nothing to move
    } else if (delegate && (delegate->isBusy() || (throttled && delegate->rowsAreMoving()))) {
        // m_data keeps the old rows, which the table still shows; replacing it without moving the
        // table would set the two at odds. A rebuild asked for at once passes over moving rows but
        // not over a busy delegate.
        retry = true;
    } else {
        // Worked out while both trees are at hand. m_data is replaced before the table moves, so
        // that a table asking for rows during the change finds the new ones.
        const auto changes = treeChanges(m_data, tree);
        m_data = std::move(tree);
        if (delegate && !changes.isEmpty())
            changes.apply(delegate->table());
    }
    if (delegate && !retry)
        delegate->rowsDidChange();
    // Runs after a refused tree too: it says that the attempt is over, not that the rows have
    // changed.
    if (completion)
        completion();
    std::weak_ptr<StreamsSource> weak = weak_from_this();
    io()->perform(false, [weak, retry](platform::Database&) {
        if (auto self = weak.lock())
            self->didApply(retry);
    });
}

void StreamsSource::applyRequestErrors(bool hasErrors) {
    const bool changed = m_hasRequestErrors != hasErrors;
    // Kept whether or not a delegate hears of it, so the next call compares with the latest value.
    m_hasRequestErrors = hasErrors;
    auto delegate = m_delegate.lock();
    if (changed && delegate && hasToken())
        delegate->requestErrorsDidChange(hasErrors);
}

// Matches by id alone, so a row is found again after a rebuild gave it a new title or count. The
// first match in section order wins.
std::optional<IndexPath> StreamsSource::indexPath(const Stream::Object& row) const {
    for (std::size_t s = 0; s < m_data.size(); ++s)
        for (std::size_t r = 0; r < m_data[s].size(); ++r)
            if (m_data[s][r].id == row.id)
                return makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
    return std::nullopt;
}

const Stream::Object& StreamsSource::row(IndexPath indexPath) const {
    const auto section = indexPathSection(indexPath);
    const auto row = indexPathRow(indexPath);
    // The section is checked first, because the row check already indexes m_data with it.
    TARVEL_CHECK(section >= 0 && section < static_cast<std::int64_t>(m_data.size()));
    TARVEL_CHECK(row >= 0 && row < static_cast<std::int64_t>(m_data[section].size()));
    return m_data[section][row];
}

// --- any thread ---

std::optional<Stream::Object> StreamsSource::selectedStream() const {
    // Returns a copy made under the monitor; a reference would still be in use after the lock is
    // released.
    return synchronized(*this, [&] { return m_selectedStream; });
}

void StreamsSource::setSelectedStream(std::optional<Stream::Object> row) {
    synchronized(*this, [&] { m_selectedStream = std::move(row); });
}

bool StreamsSource::hasToken() const {
    return synchronized(*this, [&] { return m_token.isValid(); });
}

void StreamsSource::listTagsInStarredDidChange() {
    if (stateFilter() != kFilterStarred)
        return;
    const auto selected = selectedStream();
    // The setting bears on tag rows, so a selected tag is deselected before the rebuild is asked
    // for: at once on main, otherwise posted there, since the delegate is used on main.
    if (selected && selected->isTag) {
        std::weak_ptr<StreamsSource> weak = weak_from_this();
        auto deselect = [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            if (auto delegate = self->delegate())
                delegate->deselectAll();
        };
        if (platform::MainQueue::isCurrent())
            deselect();
        else
            platform::MainQueue::async(deselect);
    }
    std::weak_ptr<StreamsSource> weak = weak_from_this();
    io()->perform(false, [weak](platform::Database&) {
        if (auto self = weak.lock())
            self->setNeedsUpdate(false);
    });
}

} // namespace tarvel::lists
