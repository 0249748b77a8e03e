#include "platform/ui/gtk/TwoFingerDoubleTap.h"

#include <cmath>

namespace tarvel::ui {
namespace {

double distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

void TwoFingerDoubleTap::begin(std::uint64_t sequence, Point at, std::uint32_t time) {
    if (m_down.empty()) {
        m_started = time;
        m_fingers = 0;
        m_sum = Point{0, 0};
        m_spoiled = false;
    }
    if (!m_down.emplace(sequence, Finger{at}).second)
        return; // a sequence begins once
    ++m_fingers;
    m_sum = Point{m_sum.x + at.x, m_sum.y + at.y};
    if (m_fingers > 2)
        m_spoiled = true;
}

void TwoFingerDoubleTap::move(std::uint64_t sequence, Point at) {
    const auto finger = m_down.find(sequence);
    if (finger != m_down.end() && distance(finger->second.start, at) > m_limits.slop)
        m_spoiled = true;
}

std::optional<Point> TwoFingerDoubleTap::end(std::uint64_t sequence, Point at, std::uint32_t time) {
    const auto finger = m_down.find(sequence);
    if (finger == m_down.end())
        return std::nullopt;
    if (distance(finger->second.start, at) > m_limits.slop)
        m_spoiled = true;
    m_down.erase(finger);
    if (!m_down.empty())
        return std::nullopt;
    // The tap is over: the first of a pair, the second, or nothing.
    if (m_spoiled || m_fingers != 2 || time - m_started > m_limits.tapMilliseconds) {
        m_previous.reset();
        return std::nullopt;
    }
    const Point middle{m_sum.x / 2, m_sum.y / 2};
    if (m_previous && m_started - m_previous->ended <= m_limits.betweenMilliseconds &&
        distance(m_previous->middle, middle) <= m_limits.apart) {
        m_previous.reset();
        return middle;
    }
    m_previous = Tap{middle, time};
    return std::nullopt;
}

void TwoFingerDoubleTap::cancel() {
    m_down.clear();
    m_previous.reset();
}

} // namespace tarvel::ui
