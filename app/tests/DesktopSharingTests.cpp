#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DesktopSharing.h"
#include "appcore/tests/SharingTestSupport.h"
#include "corekit/forms/CoreAlert.h"

namespace tarvel::app {
namespace {

class DesktopSharingTest : public test::SharingTest {
protected:
    void SetUp() override {
        test::SharingTest::SetUp();
        forms::CoreAlert::setPresenter([this](const forms::CoreAlert::Request& request, auto answer) {
            requests.push_back(request);
            answer(confirm);
        });
    }
    void TearDown() override {
        forms::CoreAlert::setPresenter(nullptr);
        test::SharingTest::TearDown();
    }
    bool confirm = false;
    std::vector<forms::CoreAlert::Request> requests;
};

TEST_F(DesktopSharingTest, EmailLinkWithoutAMailProgramSaysSoAndOffersTheLinkToCopy) {
    // The desktop's answer when Email Link found no mail program; the copy goes to the environment current then.
    DesktopShareEnvironment desktop;
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "Copy Link" : "Cancel");
        requests.clear();
        environment->clipboard.reset();
        confirm = copy;
        desktop.mailUnavailable("https://a.example/");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].message, "No mail program is set");
        EXPECT_EQ(requests[0].ok, "Copy Link");
        EXPECT_EQ(requests[0].cancel, std::optional<std::string>("Cancel"));
        EXPECT_EQ(environment->clipboard, copy ? std::optional<std::string>("https://a.example/") : std::nullopt);
    }
}

} // namespace
} // namespace tarvel::app
