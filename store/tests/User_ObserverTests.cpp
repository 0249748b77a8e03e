#include <atomic>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "store/ConnectorHooks.h"
#include "store/User_Observer.h"
#include "store/tests/ObserverTestSupport.h"

namespace tarvel {
namespace {

class UserObserverTest : public test::ObserverTest {
protected:
    using Callback = StoreObject<User>::Callback;
    void TearDown() override {
        ConnectorHooks::install({});
        ObserverTest::TearDown();
    }
    void postSyncState(platform::UserInfo userInfo) {
        platform::NotificationCenter::defaultCenter().post(std::string(kUserSyncStateDidChangeNotification), {},
                                                           std::move(userInfo));
    }
};

TEST_F(UserObserverTest, AnExistingAccountIsReadyAtOnceAndCallsOnlyForVisibleChanges) {
    write([&] { m_user->setTitle("Work"); });
    auto observer = User::Observer::create(m_user->id());
    EXPECT_TRUE(observer->isReady());
    EXPECT_EQ(observer->data().title, "Work");

    Calls calls;
    observer->observe(recorder<StoreObject<User>>(calls));
    settle();
    EXPECT_EQ(calls.count, 0); // nothing changed since creation

    write([&] { m_user->setReadLaterCount(5); });
    settle();
    EXPECT_EQ(calls.count, 0);

    write([&] { m_user->setTitle("Home"); });
    settle();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(calls.allOnMain);
    EXPECT_EQ(observer->data().title, "Home");
}

TEST_F(UserObserverTest, ADeferredLoadCallsOnceAfterObservingAndIsReadyBy) {
    write([&] { m_user->setUsername("ann"); });
    auto observer = User::Observer::create(m_user->id(), true);
    EXPECT_FALSE(observer->isReady());
    Calls calls;
    bool readyInCallback = false;
    observer->observe([&](StoreObject<User>& object) {
        ++calls.count;
        readyInCallback = object.isReady();
    });
    settle();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(readyInCallback);
    EXPECT_EQ(observer->data().username, "ann");
}

TEST_F(UserObserverTest, DeletingTheAccountInvalidatesTheObserverWithoutACall) {
    auto observer = User::Observer::create(m_user->id());
    Calls calls;
    observer->observe(recorder<StoreObject<User>>(calls));
    settle();
    const auto id = m_user->id();
    write([&] { database()->remove(m_user); });
    settle();
    EXPECT_TRUE(observer->isInvalidated());
    EXPECT_EQ(calls.count, 0);

    observer->observe(recorder<StoreObject<User>>(calls)); // nothing once invalidated
    postSyncState({{"id", id}});
    settle();
    EXPECT_EQ(calls.count, 0);
}

TEST_F(UserObserverTest, ASyncOfTheAccountCallsEveryCallbackOnceInRegistrationOrder) {
    std::atomic<bool> syncing = false;
    ConnectorHooks::install({.isSyncing = [&](const User&) { return syncing.load(); }});
    auto observer = User::Observer::create(m_user->id());
    Calls calls;
    observer->observe(recorder<StoreObject<User>>(calls, "first"));
    observer->observe(recorder<StoreObject<User>>(calls, "second"));
    settle();
    ASSERT_EQ(calls.count, 0);

    postSyncState({});                                    // no id
    postSyncState({{"id", std::string("Feedly/other")}}); // another account
    postSyncState({{"id", 42}});                          // not a string
    settle();
    EXPECT_EQ(calls.count, 0);

    syncing = true;
    postSyncState({{"id", m_user->id()}});
    settle();
    EXPECT_EQ(calls.order, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(observer->data().isSyncing);

    // Changes of the account itself go to the latest callback only.
    write([&] { m_user->setTitle("Renamed"); });
    settle();
    EXPECT_EQ(calls.order, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(UserObserverTest, AReleasedObserverEndsItsQueuedWork) {
    Calls calls;
    {
        auto observer = User::Observer::create(m_user->id(), true);
        observer->observe(recorder<StoreObject<User>>(calls));
    }
    write([&] { m_user->setTitle("Gone"); });
    settle();
    EXPECT_EQ(calls.count, 0);
}

TEST_F(UserObserverTest, ObserversOfOneIdAreEqual) {
    auto one = User::Observer::create(m_user->id(), true);
    auto two = User::Observer::create(m_user->id(), true);
    auto other = User::Observer::create("Feedly/other", true);
    EXPECT_TRUE(*one == *two);
    EXPECT_FALSE(*one == *other);
}

} // namespace
} // namespace tarvel
