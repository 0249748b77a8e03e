#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/gtk/TwoFingerDoubleTap.h"

namespace tarvel::ui {
namespace {

// One touch report: a finger down, moved or up, at a time in milliseconds.
struct Touch {
    enum Kind { down, move, up } kind;
    std::uint64_t finger;
    Point at;
    std::uint32_t time;
};

// Two fingers 40 apart around (100, 100), down at `start` and up 80 later.
std::vector<Touch> tap(std::uint32_t start, double dx = 0) {
    return {{Touch::down, 1, {80 + dx, 100}, start},
            {Touch::down, 2, {120 + dx, 100}, start + 10},
            {Touch::up, 1, {80 + dx, 100}, start + 70},
            {Touch::up, 2, {120 + dx, 100}, start + 80}};
}

std::vector<Touch> joined(std::vector<std::vector<Touch>> parts) {
    std::vector<Touch> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The points the recogniser reports, in order.
std::vector<Point> feed(TwoFingerDoubleTap& taps, const std::vector<Touch>& touches) {
    std::vector<Point> found;
    for (const auto& touch : touches) {
        if (touch.kind == Touch::down)
            taps.begin(touch.finger, touch.at, touch.time);
        else if (touch.kind == Touch::move)
            taps.move(touch.finger, touch.at);
        else if (const auto middle = taps.end(touch.finger, touch.at, touch.time))
            found.push_back(*middle);
    }
    return found;
}

std::vector<Point> recognised(const std::vector<Touch>& touches) {
    TwoFingerDoubleTap taps;
    return feed(taps, touches);
}

TEST(TwoFingerDoubleTap, RecognisesTwoQuickTwoFingerTapsAtOnePlaceOnly) {
    const std::vector<Point> none, once{{100, 100}};
    std::vector<Touch> slid = tap(0);
    slid.insert(slid.begin() + 2, Touch{Touch::move, 1, {80, 130}, 40});
    std::vector<Touch> threeFingers = tap(300);
    threeFingers.insert(threeFingers.begin() + 2, Touch{Touch::down, 3, {100, 140}, 320});
    threeFingers.push_back({Touch::up, 3, {100, 140}, 390});
    std::vector<Touch> slow = tap(0);
    slow[2].time = slow[3].time = 500; // held half a second
    const std::vector<Touch> oneFinger{{Touch::down, 1, {100, 100}, 0}, {Touch::up, 1, {100, 100}, 60}};
    const struct {
        const char* what;
        std::vector<Touch> touches;
        std::vector<Point> expected;
    } cases[] = {
        {"two taps 220 apart", joined({tap(0), tap(300)}), once},
        {"a single tap", tap(0), none},
        {"the second tap too late", joined({tap(0), tap(600)}), none},
        {"the first tap held too long", joined({slow, tap(600)}), none},
        {"the second tap elsewhere", joined({tap(0), tap(300, 120)}), none},
        {"a finger slides in the first tap", joined({slid, tap(300)}), none},
        {"a third finger joins the second tap", joined({tap(0), threeFingers}), none},
        {"one finger each time", joined({oneFinger, oneFinger}), none},
        {"a spoiled tap starts no pair", joined({tap(0), oneFinger, tap(300)}), none},
        {"three taps: one double tap, the third starts over", joined({tap(0), tap(300), tap(600)}), once},
        {"four taps: two double taps", joined({tap(0), tap(300), tap(600), tap(900)}), {{100, 100}, {100, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recognised(c.touches), c.expected);
    }
}

TEST(TwoFingerDoubleTap, ATapCancelledByTheDesktopStartsNoPair) {
    TwoFingerDoubleTap taps;
    feed(taps, tap(0));
    taps.cancel();
    EXPECT_TRUE(feed(taps, tap(300)).empty());
    EXPECT_EQ(feed(taps, tap(600)), (std::vector<Point>{Point{100, 100}})) << "the next two taps count again";
}

} // namespace
} // namespace tarvel::ui
