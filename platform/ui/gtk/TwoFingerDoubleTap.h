#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {

// The touch screen's two-finger double tap, which the program takes as a smart magnify: two fingers that touch and
// lift together without sliding, twice in quick succession at about the same place. A third finger, a slide or a
// slow tap spoils the tap it is part of. GTK reports touch points only; it knows no such gesture. Thread: main.
class TwoFingerDoubleTap final {
public:
    struct Limits {
        std::uint32_t tapMilliseconds = 300;     // from the first finger down to the last one up
        std::uint32_t betweenMilliseconds = 400; // from the first tap's end to the second's start
        double slop = 16;                        // how far a finger may drift during a tap, in points
        double apart = 48;                       // how far the second tap's middle may lie from the first's
    };

    TwoFingerDoubleTap() = default;
    explicit TwoFingerDoubleTap(Limits limits) : m_limits(limits) {}

    // `sequence` tells the fingers apart; times are the events' milliseconds.
    void begin(std::uint64_t sequence, Point at, std::uint32_t time);
    void move(std::uint64_t sequence, Point at);
    // The point between the two fingers when this lift completes a double tap.
    std::optional<Point> end(std::uint64_t sequence, Point at, std::uint32_t time);
    void cancel();

private:
    struct Finger {
        Point start;
    };
    struct Tap {
        Point middle;
        std::uint32_t ended = 0;
    };

    Limits m_limits;
    std::map<std::uint64_t, Finger> m_down;
    std::uint32_t m_started = 0; // when the first finger of the current tap came down
    int m_fingers = 0;           // how many took part in it
    Point m_sum;                 // of their starting points
    bool m_spoiled = false;
    std::optional<Tap> m_previous;
};

} // namespace tarvel::ui
