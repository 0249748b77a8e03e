/*
 * Checks when the shared DisplayLinkManager runs and pauses, and which links and consumers a pass
 * still reaches when they are added, removed or destroyed in the middle of it. A link registers
 * when it gets a tick handler or a consumer and leaves when it has neither; registered links tick
 * in the order they came. The manager is shared by all the tests, so one that swaps its source
 * puts the fixture's back before it ends.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLink.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::corekit::anim {
namespace {

// Counts its starts: every restart of the manager must come with a new platform link on it.
class CountingSource final : public ui::DisplayLinkSource {
public:
    void start() override {
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    int fps() const override { return rate; }
    void tick() {
        // A stopped source fires nothing, so a tick after the manager has paused reaches no link.
        if (running)
            fire();
    }

    bool running = false;
    int starts = 0;
    int rate = 60;
};

class DisplayLinkManagerTests : public test::AnimationTest {
protected:
    DisplayLinkManager& manager = DisplayLinkManager::shared();
};

std::shared_ptr<DisplayLink> linkLogging(std::vector<std::string>& log, std::string name) {
    auto link = DisplayLink::create();
    // Setting the handler is what registers the link. The log is captured by reference and has to
    // outlive the link, while the name is copied.
    link->setTickHandler([&log, name](DisplayLink&) { log.push_back(name); });
    return link;
}

TEST_F(DisplayLinkManagerTests, PausesOnceWhenTheLastLinkLeavesAndRestartsOnANewPlatformLink) {
    CountingSource counting;
    manager.setSource(&counting);
    int paused = 0;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kDisplayLinkManagerPaused), [&](const platform::Notification&) { ++paused; });

    std::vector<std::string> log;
    auto a = linkLogging(log, "a");
    auto b = linkLogging(log, "b");
    EXPECT_FALSE(manager.isPaused());
    EXPECT_EQ(counting.starts, 1);
    counting.tick();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    // One of two links leaves: the manager runs on, and nothing is posted until the other is gone
    // too.
    a->setTickHandler(nullptr);
    EXPECT_EQ(paused, 0);
    b.reset(); // destroyed while registered
    EXPECT_EQ(paused, 1);
    EXPECT_TRUE(manager.isPaused());
    EXPECT_FALSE(counting.running);
    a.reset(); // an unregistered link going away announces nothing
    EXPECT_EQ(paused, 1);

    auto c = linkLogging(log, "c");
    EXPECT_EQ(counting.starts, 2);
    log.clear();
    counting.tick();
    EXPECT_EQ(log, (std::vector<std::string>{"c"}));
    // The manager was given a plain pointer to a local source, so it is moved back to the
    // fixture's before that local goes out of scope.
    manager.setSource(&source);
}

TEST_F(DisplayLinkManagerTests, ALinkRegisteredDuringATickTicksInThatFrameOnce) {
    std::vector<std::string> log;
    std::shared_ptr<DisplayLink> late;
    auto first = DisplayLink::create();
    first->setTickHandler([&](DisplayLink&) {
        log.push_back("first");
        // Without this check each frame would replace the late link with a new one.
        if (!late)
            late = linkLogging(log, "late");
    });
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
    log.clear();
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST_F(DisplayLinkManagerTests, ALinkReleasedDuringATickIsSkippedAndCompacted) {
    std::vector<std::string> log;
    std::shared_ptr<DisplayLink> victim;
    auto killer = DisplayLink::create();
    // Registered before the victim exists, so it comes first in the pass and destroys the victim
    // before its turn.
    killer->setTickHandler([&](DisplayLink&) {
        log.push_back("killer");
        victim.reset();
    });
    victim = linkLogging(log, "victim");
    auto after = linkLogging(log, "after");
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "after"}));
    // The killer and `after` remain; the victim's entry is gone once the pass has ended.
    EXPECT_EQ(manager.linkCount(), 2u);
}

TEST_F(DisplayLinkManagerTests, AConsumerRemovingItselfIsNotCalledAgain) {
    struct Once final : DisplayLinkConsumer {
        int calls = 0;
        void tick(DisplayLink* link) override {
            ++calls;
            // Takes the last consumer off from inside its own call. That also unregisters the
            // link, so the two frames that follow call nothing.
            link->removeConsumer(this);
        }
    };
    auto link = DisplayLink::create();
    auto once = std::make_shared<Once>();
    link->addConsumer(once);
    frames(3);
    EXPECT_EQ(once->calls, 1);
    EXPECT_TRUE(link->isPaused());
    EXPECT_TRUE(manager.isPaused());
    link->addConsumer(once); // registers again
    EXPECT_FALSE(manager.isPaused());
    frames(1);
    EXPECT_EQ(once->calls, 2);
}

struct LoggingConsumer final : DisplayLinkConsumer {
    LoggingConsumer(std::vector<std::string>& into, std::string called) : log(into), name(std::move(called)) {}
    void tick(DisplayLink* link) override {
        log.push_back(name);
        // Runs after the name is logged, so the call is on record whatever the handler does to the
        // link.
        if (onTick)
            onTick(*link);
    }
    std::vector<std::string>& log;
    std::string name;
    std::function<void(DisplayLink&)> onTick;
};

// A link held by the test alone and two consumers held by the link alone, each watched without a reference.
struct LinkWithTwoConsumers {
    explicit LinkWithTwoConsumers(std::vector<std::string>& log)
        : first(std::make_shared<LoggingConsumer>(log, "first")),
          second(std::make_shared<LoggingConsumer>(log, "second")), firstAlive(first), secondAlive(second),
          linkAlive(link) {}
    // Hands both consumers to the link; set their handlers first.
    void attach() {
        // The moves leave `first` and `second` null. From here the link is the consumers' owner,
        // and the weak pointers tell when they are gone.
        link->addConsumer(std::move(first));
        link->addConsumer(std::move(second));
    }
    // Members are built in the order they are declared, so the link and the consumers have to
    // stand before the weak pointers taken from them.
    std::shared_ptr<DisplayLink> link = DisplayLink::create();
    std::shared_ptr<LoggingConsumer> first;
    std::shared_ptr<LoggingConsumer> second;
    std::weak_ptr<LoggingConsumer> firstAlive;
    std::weak_ptr<LoggingConsumer> secondAlive;
    std::weak_ptr<DisplayLink> linkAlive;
};

TEST_F(DisplayLinkManagerTests, WhatALinkLetsGoDuringATickLivesUntilTheTickEnds) {
    std::vector<std::string> log;
    LinkWithTwoConsumers two(log);
    // The first lets both go; the second is still in the pass and runs on a live object.
    two.first->onTick = [raw = two.first.get(), other = two.second.get()](DisplayLink& ticking) {
        // The captures are raw pointers, as shared ones would keep the consumers alive and hide
        // the release under test.
        ticking.removeConsumer(other);
        ticking.removeConsumer(raw);
    };
    two.second->onTick = [&](DisplayLink& ticking) { log.push_back(ticking.isPaused() ? "paused" : "running"); };
    two.attach();
    frames(1);
    // "paused" shows that the link had no consumer left by then, yet the second still got its call
    // in this pass.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "paused"}));
    EXPECT_TRUE(two.firstAlive.expired());
    EXPECT_TRUE(two.secondAlive.expired());
    EXPECT_TRUE(manager.isPaused());
}

TEST_F(DisplayLinkManagerTests, ALinkLetGoByItsOwnConsumerEndsItsPassAndTheOtherLinksStillTick) {
    std::vector<std::string> log;
    LinkWithTwoConsumers two(log);
    two.first->onTick = [&](DisplayLink&) {
        two.link.reset(); // the last reference: the link goes while this consumer runs
        // The link was the consumer's owner, so being alive here means that the pass itself holds
        // it until the tick ends. The second consumer has not had its turn yet and is skipped.
        log.push_back(two.firstAlive.expired() ? "first gone" : "first alive");
    };
    two.attach();
    auto other = linkLogging(log, "other");
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first alive", "other"}));
    EXPECT_TRUE(two.linkAlive.expired());
    EXPECT_TRUE(two.firstAlive.expired());
    EXPECT_TRUE(two.secondAlive.expired());
    log.clear();
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"other"}));
}

TEST_F(DisplayLinkManagerTests, TheRateNeverAnswersBelowOne) {
    EXPECT_EQ(manager.fps(), 60); // no platform link yet
    source.setFps(0);
    auto link = DisplayLink::create();
    link->setTickHandler([](DisplayLink&) {});
    EXPECT_EQ(manager.fps(), 60);
    // With its only link gone the manager pauses, so the new rate is picked up when the next link
    // registers.
    link->setTickHandler(nullptr);
    source.setFps(120);
    link->setTickHandler([](DisplayLink&) {});
    EXPECT_EQ(manager.fps(), 120); // looked up afresh after the pause
}

TEST_F(DisplayLinkManagerTests, WithoutASourceLinksRegisterButNeverTick) {
    manager.setSource(nullptr);
    std::vector<std::string> log;
    auto link = linkLogging(log, "a");
    // Counts as running although there is no platform link to bring it ticks.
    EXPECT_FALSE(manager.isPaused());
    EXPECT_EQ(manager.platformLink(), nullptr);
    frames(1);
    EXPECT_TRUE(log.empty());
    manager.setSource(&source); // the running manager moves onto the new source
    frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

} // namespace
} // namespace tarvel::corekit::anim
