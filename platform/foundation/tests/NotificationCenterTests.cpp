/*
 * Checks who hears a post, on which thread and for how long, by registering lambdas with a local
 * NotificationCenter and recording what reaches them. Delivery depends on the name, on an optional
 * filter object and on the Observation token, which must be kept for as long as the handler should
 * be called. The last test holds a handler open with promises, and its waits are bounded so that a
 * failure does not hang the run.
 */
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

struct Connector {
    virtual ~Connector() = default;
};
struct Other {
    int unused = 0;
};
// A second base puts Connector away from the start of the object, so base and derived addresses differ.
struct LocalConnector final : Other, Connector {};

TEST(NotificationCenter, DeliversOnThePostingThreadToMatchingObserversInOrder) {
    NotificationCenter center;
    auto a = std::make_shared<LocalConnector>();
    auto b = std::make_shared<LocalConnector>();
    std::vector<std::string> heard;
    // Starts as the id of no thread, so the comparison at the end also fails if the handler never
    // ran.
    std::thread::id deliveredOn;

    auto any = center.addObserver("Sync.StateDidChange", [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        auto connector = n.object.as<Connector>();
        heard.push_back(std::string("any:") + (connector.get() == a.get() ? "a" : "b"));
        EXPECT_EQ(n.object.as<LocalConnector>(), nullptr); // posted as a Connector
        auto id = n.value<std::string>("id");
        // A fatal assertion inside a lambda leaves only the lambda; it guards the dereference
        // below, and the test itself goes on.
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(n.value<int>("id"), nullptr);
        heard.push_back("id:" + *id);
    });
    // Filtered through the derived pointer, posted through the base one: still the same object.
    auto onlyA = center.addObserver("Sync.StateDidChange", a, [&](const Notification&) { heard.push_back("onlyA"); });
    // The name differs only by a suffix, so a match by prefix would add an "x" to the list.
    auto otherName = center.addObserver("Sync.StateDidChangeX", [&](const Notification&) { heard.push_back("x"); });

    center.post("Sync.StateDidChange", std::shared_ptr<Connector>(a), {{"id", std::string("local/1")}});
    center.post("Sync.StateDidChange", std::shared_ptr<Connector>(b), {{"id", std::string("local/2")}});

    // Within one post the handlers run in the order they were added; the second post lacks "onlyA"
    // because its object is b.
    EXPECT_EQ(heard, (std::vector<std::string>{"any:a", "id:local/1", "onlyA", "any:b", "id:local/2"}));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(NotificationCenter, AFilterObjectThatIsGoneMatchesNothing) {
    // Two owners of one address in turn, as when a new object reuses the memory of a freed one.
    static Other storage;
    // The storage is static, so the deleter does nothing. Each shared_ptr built on it has its own
    // control block, and only that tells the two owners apart.
    auto keep = [](Other*) {};
    NotificationCenter center;
    int calls = 0;
    auto observed = std::shared_ptr<Other>(&storage, keep);
    auto observation = center.addObserver("N", observed, [&](const Notification&) { ++calls; });
    center.post("N", observed);
    observed.reset();
    center.post("N", std::shared_ptr<Other>(&storage, keep));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ADestroyedTokenStopsDelivery) {
    NotificationCenter center;
    int first = 0, second = 0, third = 0;
    // Declared ahead of the handlers so that the first one can capture them; thirdToken is still
    // empty at that point and is filled before the post.
    NotificationCenter::Observation thirdToken;
    NotificationCenter::Observation firstToken;
    firstToken = center.addObserver("N", [&](const Notification&) {
        ++first;
        // Must return at once: waiting for the running handler, as a reset from another thread
        // does, would here mean waiting for itself.
        firstToken.reset(); // its own token, from inside its handler
        thirdToken.reset(); // a later observer of the same post
    });
    {
        auto secondToken = center.addObserver("N", [&](const Notification&) { ++second; });
        thirdToken = center.addObserver("N", [&](const Notification&) { ++third; });
        center.post("N");
    }
    // The second token ended with its scope and the other two were reset, so this post reaches
    // nobody.
    center.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);

    auto moved = center.addObserver("N", [&](const Notification&) { ++second; });
    auto target = std::move(moved);
    center.post("N");
    // The registration moved along with the token, so the post above raised `second` to 2;
    // assigning an empty token ends it, and the next post adds nothing.
    target = NotificationCenter::Observation();
    center.post("N");
    EXPECT_EQ(second, 2);
}

TEST(NotificationCenter, DestroyingATokenWaitsForItsHandlerOnAnotherThread) {
    NotificationCenter center;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // A plain bool is enough, because it is read only after the token's destruction has finished,
    // which has to come after the handler's write.
    bool handlerDone = false;
    auto token = std::make_unique<NotificationCenter::Observation>(center.addObserver("N", [&](const Notification&) {
        entered.set_value();
        released.wait_for(5s);
        handlerDone = true;
    }));
    std::thread poster([&] { center.post("N"); });
    ASSERT_EQ(entered.get_future().wait_for(5s), std::future_status::ready);

    // The async policy forces a thread of its own; a deferred call would not start, and wait_for()
    // would report deferred instead of timeout.
    auto destroyed = std::async(std::launch::async, [&] { token.reset(); });
    EXPECT_EQ(destroyed.wait_for(100ms), std::future_status::timeout); // still inside the handler
    release.set_value();
    ASSERT_EQ(destroyed.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(handlerDone);
    poster.join();
}

} // namespace
} // namespace tarvel::platform
