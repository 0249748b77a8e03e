#pragma once

#include <functional>

namespace tarvel::platform {

// Runs a block on main once the process has gone quiet after a burst of work: first the delay, then a look every
// `look` seconds at the processor time the process used since the last look, until it stayed under `busyShare` of
// one core `quietLooks` looks in a row, or `atMost` seconds have passed (a program that never rests still gets the
// block). For work whose end nobody announces: after a sync the lists update, measure and lay out what it stored,
// which at 250,000 articles went on some 7 s past the sync's end. Thread: any; the looks and the block run on main.
class QuietWait final {
public:
    struct Options {
        double look = 0.5; // seconds on Clock::current()
        double busyShare = 0.05;
        int quietLooks = 2;
        double atMost = 60; // seconds after the delay
        // The process's user and system time in seconds; the kernel's count for this process when empty.
        std::function<double()> processorSeconds;
    };

    QuietWait() = delete;

    static void after(double delay, std::function<void()> block);
    static void after(double delay, std::function<void()> block, Options options);
    static double processorSeconds(); // the kernel's count for this process: any thread
};

} // namespace tarvel::platform
