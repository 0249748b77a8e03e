/*
 * Wraps the dispatch layer's semaphore in the interface; signal() turns its yes or no into 1 or 0,
 * so the result never counts the waiters.
 */
#include "store/AnySemaphore.h"

#include "platform/dispatch/Semaphore.h"

namespace tarvel {
namespace {

class DispatchSemaphore final : public AnySemaphore {
public:
    explicit DispatchSemaphore(long value) : m_semaphore(value) {}
    void wait() override { m_semaphore.wait(); }
    long signal() override { return m_semaphore.signal() ? 1 : 0; }

private:
    platform::Semaphore m_semaphore;
};

} // namespace

std::shared_ptr<AnySemaphore> AnySemaphore::create(long value) {
    return std::make_shared<DispatchSemaphore>(value);
}

} // namespace tarvel
