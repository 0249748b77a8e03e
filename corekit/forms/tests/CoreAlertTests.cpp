#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "corekit/navigation/CoreBar.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::forms {
namespace {

class NavigationBar final : public corekit::CoreKitView, public corekit::roles::NavigationBar {};
class Toolbar final : public corekit::CoreKitView, public corekit::roles::Toolbar {};

// Records every question and keeps its answer for the test to give.
class CoreAlertTests : public test::FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        CoreAlert::setPresenter([this](const CoreAlert::Request& request, CoreAlert::Handler answer) {
            asked.push_back(request);
            answers.push_back(std::move(answer));
        });
    }
    void TearDown() override {
        CoreAlert::setPresenter(nullptr);
        FormTest::TearDown();
    }

    std::vector<CoreAlert::Request> asked;
    std::vector<CoreAlert::Handler> answers;
};

TEST_F(CoreAlertTests, AForeignErrorsDescriptionReplacesTheInformativeText) {
    const auto error = [](std::string domain, std::string message) {
        return Error{std::move(domain), -1009, std::move(message), ""};
    };
    struct Case {
        const char* name;
        std::optional<Error> error;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a network error", error("NSURLErrorDomain", "The Internet connection appears to be offline."),
         "The Internet connection appears to be offline."},
        {"an own error", error(Error::kDomain, "Unable to sign in."), "Check the server."},
        {"a blank description", error("NSURLErrorDomain", " \n\t\r\n"), "Check the server."},
        {"no error", std::nullopt, "Check the server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoreAlert::informativeText(c.error, std::string("Check the server.")), c.expected);
    }
    EXPECT_EQ(CoreAlert::informativeText(error("HTTP", "  spaced  "), std::nullopt), "  spaced  ") << "untrimmed";
}

TEST_F(CoreAlertTests, AnAlertFromAnErrorShowsLaterFromTheMainLoop) {
    std::optional<bool> answer;
    CoreAlert::show(Error{"HTTP", 500, "Internal Server Error", ""}, "Sync failed", std::string("Try again later."),
                    "OK", std::nullopt, [&](bool confirmed) { answer = confirmed; });
    EXPECT_TRUE(asked.empty()) << "not from inside the caller";
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (CoreAlert::Request{"Sync failed", "Internal Server Error", "OK", std::nullopt}));
    answers[0](true);
    EXPECT_EQ(answer, true);
}

TEST_F(CoreAlertTests, TheStorageAlertShowsOnceAndAgainOnlyAfterItsQuietTime) {
    platform::ManualClock clock;
    platform::ClockOverride over(clock);
    std::thread first([] { CoreAlert::showNotEnoughStorage(); });
    std::thread second([] { CoreAlert::showNotEnoughStorage(); });
    first.join();
    second.join();
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_TRUE(tarvel::test::drainMainQueue()); // the alert itself is scheduled from the main queue
    ASSERT_EQ(asked.size(), 1u) << "one alert for the burst";
    EXPECT_EQ(asked[0].message, "Not Enough Storage");
    EXPECT_EQ(asked[0].info,
              "There's not enough storage available on the sync server.\nYou can free some on the server.");
    EXPECT_EQ(asked[0].ok, "OK");

    CoreAlert::showNotEnoughStorage();
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_EQ(asked.size(), 1u) << "nothing while it is up";

    answers[0](true);
    clock.advance(platform::Clock::seconds(10));
    CoreAlert::showNotEnoughStorage();
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_EQ(asked.size(), 1u) << "10 s after the answer it is still quiet";

    clock.advance(platform::Clock::seconds(0.5));
    CoreAlert::showNotEnoughStorage();
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_EQ(asked.size(), 2u);
    answers[1](false);
}

TEST_F(CoreAlertTests, ASenderInABarGetsTheCompactFormAndAnyOtherTheFullOne) {
    using Style = CoreAlert::ConfirmationStyle;
    auto toolbar = std::make_shared<Toolbar>();
    auto navigationBar = std::make_shared<NavigationBar>();
    auto navigationToolbar = corekit::nav::CoreToolbar::create();
    auto elsewhere = corekit::CoreKitView::create();
    struct Case {
        const char* name;
        std::shared_ptr<ui::View> holder;
        Style expected;
    };
    const Case cases[] = {
        {"a toolbar", toolbar, Style::compactBottom},
        {"a navigation bar", navigationBar, Style::compactTop},
        {"the navigation controller's toolbar", navigationToolbar, Style::compactBottom},
        {"a plain view", elsewhere, Style::full},
        {"no sender", nullptr, Style::full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ui::View> sender;
        if (c.holder) {
            sender = corekit::CoreButton::create();
            c.holder->addSubview(sender);
        }
        EXPECT_EQ(CoreAlert::confirmationStyle(sender.get()), c.expected);

        auto presenter = ui::ViewController::create();
        std::vector<bool> heard;
        std::vector<bool> images;
        CoreAlert::confirm(
            "Delete?", "It cannot be undone.",
            [&](bool full) {
                images.push_back(full);
                return nullptr;
            },
            *presenter, sender, "Delete", std::nullopt,
            [&](bool confirmed) {
                EXPECT_TRUE(presenter->presentedViewControllers().empty()) << "after the form closed";
                heard.push_back(confirmed);
            });
        ASSERT_EQ(presenter->presentedViewControllers().size(), 1u);
        const auto presented = presenter->presentedViewControllers().front();
        presented->view(); // a presentation in a window loads it
        // Spoken by what it asks in either form, then by what it will do.
        EXPECT_EQ(presented->view()->accessibilityName(), "Delete?");
        EXPECT_EQ(presented->view()->accessibilityDescription(), "It cannot be undone.");
        if (c.expected == Style::full) {
            auto form = std::dynamic_pointer_cast<CoreAlert::ConfirmationForm>(presented);
            ASSERT_TRUE(form);
            EXPECT_EQ(form->suggestedAnimation, CoreAlert::ConfirmationForm::Animation::pop);
            EXPECT_EQ(images, std::vector<bool>{true});
            EXPECT_FALSE(form->sheetCancelCell.lock()) << "no cancel title, no cancel button";
            form->sheetOkCell.lock()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
            EXPECT_EQ(heard, std::vector<bool>{true});
        } else {
            auto form = std::dynamic_pointer_cast<CoreAlert::CompactConfirmationForm>(presented);
            ASSERT_TRUE(form);
            EXPECT_EQ(images, std::vector<bool>{false});
            EXPECT_EQ(form->compactView()->buttonCancel()->title(0), "Cancel");
            EXPECT_EQ(form->compactView()->buttonConfirm()->title(0), "Delete");
            form->compactView()->buttonCancel()->sendActions(corekit::CoreControl::Event::touchUpInside);
            EXPECT_EQ(heard, std::vector<bool>{false});
        }
    }
}

// The compact row out of a bar answers the keys through its overlay as the full form does: Return confirms, Escape
// cancels, whatever took the click that opened it.
TEST_F(CoreAlertTests, TheCompactRowAnswersReturnAndEscapeInItsWindow) {
    struct Case {
        const char* name;
        char32_t character;
        std::uint16_t keyCode;
        bool confirmed;
    };
    const Case cases[] = {{"Return", U'\r', ui::keyCode::returnKey, true},
                          {"Escape", U'\x1b', ui::keyCode::escape, false}};
    tarvel::test::ManualSprings springs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = corekit::CoreWindow::create(ui::Rect(0, 0, 800, 500));
        auto presenter = ui::ViewController::create();
        window->setContentViewController(presenter);
        auto bar = std::make_shared<NavigationBar>();
        bar->setFrame(ui::Rect(0, 0, 800, 52));
        presenter->view()->addSubview(bar);
        auto sender = corekit::CoreButton::create();
        sender->setFrame(ui::Rect(700, 9, 70, 34));
        bar->addSubview(sender);
        std::vector<bool> heard;
        CoreAlert::confirm("Mark all as read?", std::nullopt, nullptr, *presenter, sender, "Mark All as Read",
                           std::nullopt, [&](bool confirmed) { heard.push_back(confirmed); });
        ASSERT_EQ(presenter->presentedViewControllers().size(), 1u);
        springs.settle(); // the row has slid out and its overlay takes the window's keys
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.characters = std::u32string(1, c.character);
        key.keyCode = c.keyCode;
        window->sendEvent(key);
        EXPECT_EQ(heard, std::vector<bool>{c.confirmed});
        EXPECT_TRUE(presenter->presentedViewControllers().empty());
    }
}

} // namespace
} // namespace tarvel::forms
