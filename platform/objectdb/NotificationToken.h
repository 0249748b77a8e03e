#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/support/Result.h"

namespace tarvel::platform {

struct Observation;

// What changed in an observed result set since the last notification. The first one is `initial`; every later one
// is an `update` that turns the previous results into the new ones: deletions are ascending positions in the previous
// results, insertions ascending positions in the new ones, and modifications the positions in the new results of rows
// that stayed and were written. The rows that stay keep their relative order (one that moved relative to the others
// is a deletion and an insertion), so old count - deletions + insertions = new count. `error` ends the observation.
struct CollectionChange {
    enum class Kind { initial, update, error };
    Kind kind = Kind::initial;
    std::vector<std::size_t> deletions;
    std::vector<std::size_t> insertions;
    std::vector<std::size_t> modifications;
    Error error; // kind error only

    bool isEmpty() const { return deletions.empty() && insertions.empty() && modifications.empty(); }
};

// How a result set's observer spaces its updates. `delay` is asked on the observer's thread, inside the snapshot the
// update was read in, how long to put it off (seconds; 0 or less delivers it at once). The wait then runs through
// `wait`, which may end early, with no snapshot open and no callback lock held: a reader that waited inside its
// snapshot would keep the file's log from ever restarting, so that a long run of commits meanwhile grew it by every
// one. After the wait the results are read afresh and their update goes without asking again.
struct CollectionPacing {
    std::function<double(const CollectionChange&)> delay;
    std::function<void(double seconds)> wait;
};

// What happened to an observed object: a property changed, or the row was deleted (the last notification).
struct ObjectChange {
    enum class Kind { changed, deleted, error };
    Kind kind = Kind::changed;
    Error error; // kind error only
};

// Keeps one change observation alive. Destroying or invalidating it ends the observation; no callback starts after
// invalidate() has returned, and one running on the observer's thread at that moment is waited for (from inside the
// callback itself it returns at once). Thread: any.
class NotificationToken final {
public:
    NotificationToken() = default;
    explicit NotificationToken(std::shared_ptr<Observation> observation);
    ~NotificationToken();
    NotificationToken(NotificationToken&& other) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;

    void invalidate();
    bool isValid() const;

private:
    std::shared_ptr<Observation> m_observation;
};

} // namespace tarvel::platform
