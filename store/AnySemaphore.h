#pragma once

#include <memory>

namespace tarvel {

// The semaphore a data source keeps for its load, as an interface so that a test can hand in its own. create() makes
// the program's one kind, a counting semaphore of the dispatch layer. Thread: any.
class AnySemaphore {
public:
    static std::shared_ptr<AnySemaphore> create(long value);

    virtual ~AnySemaphore() = default;
    // Blocks until the count can be decreased.
    virtual void wait() = 0;
    // Increases the count and wakes one waiter; not zero when a waiter was woken.
    virtual long signal() = 0;
};

} // namespace tarvel
