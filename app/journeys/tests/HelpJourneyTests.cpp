#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Help › Tarvel Help hands the desktop's application for web pages the user guide shipped with the program: here a
// stand-in application of the journey's own, the desktop's choice for HTML, which writes down what it was given.
TEST_F(Journey, HelpOpensTheShippedUserGuide) {
    const auto desk = home() / "desk";
    const auto opened = desk / "opened";
    std::filesystem::create_directories(desk / "data" / "applications");
    std::filesystem::create_directories(desk / "config");
    const auto viewer = desk / "viewer";
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << opened.string() << "'\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    std::ofstream(desk / "data" / "applications" / "journey-viewer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Journey Viewer\nExec=" << viewer.string()
        << " %u\nMimeType=text/html;\n";
    std::ofstream(desk / "config" / "mimeapps.list") << "[Default Applications]\ntext/html=journey-viewer.desktop\n";
    launchEnvironment = {"XDG_DATA_HOME=" + (desk / "data").string(), "XDG_CONFIG_HOME=" + (desk / "config").string()};
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());

    const auto before = waitFor("reading", [](const Picture&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(470, -15, "help-menu", [&](const Picture& shown) { // the menu bar's last menu
        return !shown.sameIn(before, area(450, 0, 240, 60));
    });
    ASSERT_FALSE(HasFatalFailure());
    click(510, 21); // its first item, Tarvel Help
    ASSERT_TRUE(pollUntil([&] { return std::filesystem::exists(opened) && !fileBytes(opened).empty(); }, 20s))
        << "no application was asked to open the guide\n"
        << program->logTail();
    std::string uri = fileBytes(opened); // a file's address or its path
    while (!uri.empty() && uri.back() == '\n')
        uri.pop_back();
    // The desktop hands a local file's path to an application that takes addresses.
    const std::string path = uri.starts_with("file://") ? uri.substr(std::string("file://").size()) : uri;
    ASSERT_TRUE(path.starts_with("/") && path.ends_with("/help/index.html")) << uri;
    const auto guide = fileBytes(path);
    for (const char* heading :
         {"<title>Tarvel Help</title>", "id=\"first-steps\"", "id=\"accounts\"", "id=\"keyboard\"", "id=\"files\""})
        EXPECT_NE(guide.find(heading), std::string::npos) << heading;
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
