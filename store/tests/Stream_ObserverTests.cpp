/*
 * Checks which changes of a stream row reach an observing cell: title, link and counts do, other
 * fields do not. Calls arrive later on the main thread, so each write is followed by settle()
 * before anything is counted.
 */
#include <gtest/gtest.h>

#include "store/Feed.h"
#include "store/Stream_Observer.h"
#include "store/tests/ObserverTestSupport.h"

namespace tarvel {
namespace {

using StreamObserverTest = test::ObserverTest;

TEST_F(StreamObserverTest, OnlyTitleLinkAndCountsCallTheCell) {
    auto stream = addStream<Feed>("1");
    write([&] { stream->setTitle("News"); });
    auto observer = Stream::Observer::create(stream->id());
    EXPECT_EQ(observer->data().title, "News");
    EXPECT_EQ(observer->data().link, std::nullopt);
    Calls calls;
    observer->observe(recorder<StoreObject<Stream>>(calls));
    // Lets anything pending from the setup arrive first, so the counts below stem from the writes
    // that follow.
    settle();

    write([&] { stream->setReadLaterCount(3); });
    settle();
    // Toggled rather than set to a fixed value, so that the field really changes and silence means
    // it was ignored.
    write([&] { stream->setListed(!stream->listed()); });
    settle();
    EXPECT_EQ(calls.count, 0);

    write([&] { stream->setLink("https://example.com/"); });
    settle();
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(observer->data().link, "https://example.com/");

    write([&] { stream->setUnreadCount(4); });
    settle();
    EXPECT_EQ(calls.count, 2);
    // The starred half stays 0, as the row was created without starred articles.
    EXPECT_EQ(observer->data().counts, (Counter::Counts{4, 0}));
    EXPECT_TRUE(calls.allOnMain);
}

TEST_F(StreamObserverTest, AMissingRowIsNeverReadyAndNeverCalls) {
    // Creating an observer for an id that is not stored is allowed; it simply stays unready, both
    // before and after observing.
    auto observer = Stream::Observer::create("Feedly/abc/Feed/missing");
    EXPECT_FALSE(observer->isReady());
    Calls calls;
    observer->observe(recorder<StoreObject<Stream>>(calls));
    settle();
    EXPECT_EQ(calls.count, 0);
    EXPECT_FALSE(observer->isReady());
}

} // namespace
} // namespace tarvel
