#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::test {

// The model fixture plus what observer tests need: stored rows, a way to let the reader and the main queue catch
// up, and callbacks that record where and how often they ran.
class ObserverTest : public ModelTest {
protected:
    // What the observers posted runs now, on this test's database, not while the next test or the exit sets up.
    void TearDown() override {
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        ModelTest::TearDown();
    }

    template <typename T> std::shared_ptr<Stream> addStream(std::string_view extId) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<T>(m_user, extId, true, *database());
            ASSERT_TRUE(database()->add(stream->representedObject()).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        });
        return database()->object<Stream>(Streamable::identifier(m_user->id(), T::schema().name(), extId));
    }

    // Whatever the reader had to deliver has been handed to main, and main has run it.
    static void settle() {
        for (int round = 0; round < 2; ++round) {
            Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
            bool drained = false;
            platform::MainQueue::async([&] { drained = true; });
            ASSERT_TRUE(runMainUntil([&] { return drained; }));
        }
    }

    struct Calls {
        int count = 0;
        bool allOnMain = true;
        std::vector<std::string> order; // the names of the callbacks, as they ran
    };
    template <typename Observer> static auto recorder(Calls& calls, std::string name = {}) {
        return [&calls, name](Observer&) {
            ++calls.count;
            calls.allOnMain = calls.allOnMain && platform::MainQueue::isCurrent();
            calls.order.push_back(name);
        };
    }
};

} // namespace tarvel::test
