/*
 * Checks that openExternalLink() opens, refuses or asks about an address according to its scheme,
 * and that the outcome it returns agrees with what was launched. A recording launcher stands in
 * for the desktop's, and tests that expect questions register a confirmation callback. That
 * callback is shared by the whole program, so the fixture removes it after each test, and the last
 * test relies on finding none.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/DefaultBrowser.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

// Records every launch; no browser is chosen, so web links go to the desktop's default too.
class RecordingLauncher final : public AppInfoProvider {
public:
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return std::nullopt; }
    bool launch(std::string_view desktopId, std::string_view url) override {
        launches.push_back(std::string(desktopId) + " " + std::string(url));
        return true;
    }
    // Logs the bare address, while launch() puts the desktop id in front, so an expected entry
    // without an id also proves that the default application was used.
    bool launchDefault(std::string_view url) override {
        launches.push_back(std::string(url));
        return true;
    }
    std::vector<std::string> launches;
};

class ExternalLinkTest : public testing::Test {
protected:
    void SetUp() override { tarvel::test::TempStore::programSettings()->removeObject("app.default-browser"); }
    // The callbacks registered below refer to locals of their test and must not stay behind once
    // it has ended.
    void TearDown() override { setExternalLinkConfirmation(nullptr); }

    RecordingLauncher launcher;
    // Declared after launcher so that the override is gone before the object it was built from.
    AppInfoProvider::Override installed{launcher};
};

TEST_F(ExternalLinkTest, WebAndMailLinksOpenAtOnceAndLocalFilesNever) {
    std::vector<std::string> asked;
    // The reply is dropped on purpose: this test only needs to know whether a question was put.
    setExternalLinkConfirmation([&](const std::string& url, std::function<void(bool)>) { asked.push_back(url); });
    struct Case {
        std::string url;
        ExternalLinkOutcome outcome;
        bool launched;
    };
    const Case cases[] = {
        {"https://example.org/post?id=1", ExternalLinkOutcome::opened, true},
        {"HTTP://example.org/", ExternalLinkOutcome::opened, true},
        {"mailto:editor@example.org", ExternalLinkOutcome::opened, true},
        {"file:///usr/share/applications/evil.desktop", ExternalLinkOutcome::refused, false},
        {"FILE:///etc/passwd", ExternalLinkOutcome::refused, false},
        {"https://", ExternalLinkOutcome::refused, false},
        {"/just/a/path", ExternalLinkOutcome::refused, false},
        {"", ExternalLinkOutcome::refused, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        launcher.launches.clear();
        EXPECT_EQ(openExternalLink(c.url), c.outcome);
        EXPECT_EQ(launcher.launches, c.launched ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
    EXPECT_TRUE(asked.empty()) << "none of these needs a question";
}

TEST_F(ExternalLinkTest, OtherSchemesOpenOnlyAfterTheUserSaysYes) {
    // Keeps every reply, so that two questions about the same address can be open at once and be
    // answered separately.
    std::vector<std::function<void(bool)>> answers;
    setExternalLinkConfirmation([&](const std::string& url, std::function<void(bool)> answer) {
        EXPECT_EQ(url, "smb://server/share");
        answers.push_back(std::move(answer));
    });
    EXPECT_EQ(openExternalLink("smb://server/share"), ExternalLinkOutcome::asked);
    EXPECT_EQ(openExternalLink("smb://server/share"), ExternalLinkOutcome::asked);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(launcher.launches.empty()) << "nothing opens before the answer";
    // Declining the first question must not settle the second: after one no and one yes, exactly
    // one launch is logged.
    answers[0](false);
    EXPECT_TRUE(launcher.launches.empty());
    answers[1](true);
    EXPECT_EQ(launcher.launches, std::vector<std::string>{"smb://server/share"});
}

// With no callback the outcome is refused rather than asked, so a caller is not told to expect an
// answer that cannot come.
TEST_F(ExternalLinkTest, WithNobodyToAskAnUnusualSchemeIsRefused) {
    EXPECT_EQ(openExternalLink("someapp://do-something"), ExternalLinkOutcome::refused);
    EXPECT_TRUE(launcher.launches.empty());
}

} // namespace
} // namespace tarvel::app
