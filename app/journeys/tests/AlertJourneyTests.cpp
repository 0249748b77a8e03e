#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/journeys/Journey.h"
#include "services/readlater/pocket/testsupport/PocketServer.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Where a drawn alert's parts lie in its window (the part inside the window manager's frame): the heading's first
// row of dark ink and the box round the accent ink of its default button.
struct AlertLayout {
    int headingTop = -1;
    ScreenRect button{};
    bool complete() const { return headingTop >= 0 && button.width > 0; }
};

AlertLayout measure(const Picture& shown, ScreenRect window) {
    AlertLayout layout;
    int left = window.x + window.width, right = -1, top = -1, bottom = -1;
    for (int y = window.y; y < window.y + window.height; ++y)
        for (int x = window.x; x < window.x + window.width; ++x) {
            const unsigned point = shown.at({x, y});
            if (layout.headingTop < 0 && top < 0 && Picture::brightness(point) < 100)
                layout.headingTop = y;
            if (Picture::isAccent(point)) {
                left = std::min(left, x), right = std::max(right, x);
                top = top < 0 ? y : top, bottom = y;
            }
        }
    if (right >= 0)
        layout.button = {left, top, right - left + 1, bottom - top + 1};
    return layout;
}

// A sign-in that cannot reach its service ends in an alert; it is laid out as the desktop's dialogs are: titled,
// its heading clear of the title bar, its button inside the frame; Return answers it, and Escape dismisses it.
TEST_F(Journey, AnAlertIsTitledAndItsTextsAndButtonLieInsideItsFrame) {
    std::string closed;
    {
        PocketServer gone;
        closed = gone.webBase();
    }
    const auto settings = home() / "config" / "tarvel";
    std::filesystem::create_directories(settings);
    const nlohmann::json values = {{"service-hosts.pocket.web-base", closed},
                                   {"service-hosts.pocket.text-base", closed},
                                   {"service-keys.pocket.consumer-key", PocketServer::kConsumerKey}};
    std::ofstream(settings / "standard.json") << values.dump(2);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openAccountSetup());

    const std::string title = "Sign-In Failed";
    std::optional<ScreenRect> frame;                                           // inside the window manager's frame
    const auto alert = clickFor(447, 512, "alert", [&](const Picture& shown) { // the Pocket row
        frame = desktop.window(title);
        return frame && measure(shown, *frame).complete();
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(frame);
    const auto layout = measure(alert, *frame);
    SCOPED_TRACE(testing::Message() << "frame " << frame->x << "," << frame->y << " " << frame->width << "x"
                                    << frame->height << ", heading from " << layout.headingTop << ", button "
                                    << layout.button.x << "," << layout.button.y << " " << layout.button.width << "x"
                                    << layout.button.height);
    EXPECT_GE(layout.headingTop - frame->y, 14) << "the heading against the title bar";
    EXPECT_GE(layout.button.x - frame->x, 12) << "the button against the left border";
    EXPECT_GE(frame->x + frame->width - (layout.button.x + layout.button.width), 12)
        << "the button against the right border";
    EXPECT_GE(frame->y + frame->height - (layout.button.y + layout.button.height), 12)
        << "the button over the bottom border";
    EXPECT_GE(layout.button.y - layout.headingTop, 40) << "the button under the heading and its text";

    desktop.key("Return");
    waitFor("alert-answered", [&](const Picture&) { return !desktop.window(title); });
    ASSERT_FALSE(HasFatalFailure());

    // Again, and Escape dismisses it as its only button would.
    clickFor(447, 512, "alert-again", [&](const Picture& shown) {
        frame = desktop.window(title);
        return frame && measure(shown, *frame).complete();
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Escape");
    waitFor("alert-dismissed", [&](const Picture&) { return !desktop.window(title); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// A start killed while it launched (a stall ended by the person) leaves the launch's guards set: the next start asks
// about the database before its window, goes on with Continue (Return), and says nothing to the log of GTK's.
TEST_F(Journey, AStartAfterAKilledStartAsksAboutTheDatabaseThenOpens) {
    ASSERT_NO_FATAL_FAILURE(launch());
    EXPECT_EQ(quit(), 0);
    const auto path = home() / "config" / "tarvel" / "standard.json";
    nlohmann::json settings;
    {
        std::ifstream in(path);
        settings = nlohmann::json::parse(in, nullptr, false);
    }
    ASSERT_TRUE(settings.is_object());
    settings["crashed.on.opening.realm"] = true;
    settings["crashed.on.restoring.state"] = true;
    std::ofstream(path) << settings.dump(2);

    const std::string title = "Tarvel crashed the last time it was trying to open its database.";
    ASSERT_NO_FATAL_FAILURE(launch([&] {
        ASSERT_TRUE(pollUntil([&] { return desktop.window(title) || !program->isRunning(); }, 60000ms) &&
                    desktop.window(title))
            << "no alert: " << testing::PrintToString(desktop.windowTitles()) << " " << program->ending() << "\n"
            << program->logTail();
        waitFor("crash-alert", [](const Picture&) { return true; });
        desktop.key("Return"); // Continue
    }));
    EXPECT_FALSE(desktop.window(title));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(program->logTail().find("CRITICAL"), std::string::npos) << program->logTail();
    EXPECT_EQ(program->logTail().find("without a transient parent"), std::string::npos) << program->logTail();
    std::ifstream in(path);
    const auto after = nlohmann::json::parse(in, nullptr, false);
    EXPECT_EQ(after.value("crashed.on.opening.realm", true), false);
    EXPECT_EQ(after.value("crashed.on.restoring.state", true), false);
}

} // namespace
} // namespace tarvel::test
