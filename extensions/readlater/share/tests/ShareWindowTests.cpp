/*
 * Drives the share window inside the test process and follows one share from opening to the
 * reported outcome. open creates the window with a callback that records each outcome; the test
 * then presses buttons or answers a held attachment, waits for the label to change, and reads back
 * the zone and the shared defaults. The save itself runs in real time, with the main loop turning
 * in waitForLabel, while the delay before the report follows a manual clock that advance steps. So
 * each test first waits for the label and then moves the clock.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "extensions/readlater/share/ShareContext.h"
#include "extensions/readlater/share/ShareWindow.h"
#include "extensions/readlater/share/tests/ShareTestSupport.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/MainThread.h"
#include "platform/text/MD5.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "platform/ui/gtk/testsupport/WidgetPicture.h"
#include "services/readlater/ReadLaterRecords.h"

namespace tarvel::ext {
namespace {

using services::RLItem;

// A URL attachment that answers when the test says so.
class HeldURLAttachment final : public ItemProvider {
public:
    bool canLoadURL() const override { return true; }
    bool canLoadText() const override { return false; }
    // Nothing is answered here; the completion is kept, which leaves the window in its saving
    // state for as long as a test wants to look at it.
    void loadURL(std::function<void(std::optional<std::string>)> completion) override {
        m_completion = std::move(completion);
    }
    void loadText(std::function<void(std::optional<std::string>)> completion) override { completion(std::nullopt); }

    // True from the load's request until answer takes the completion away.
    bool asked() const { return static_cast<bool>(m_completion); }
    // The member is emptied before the completion runs, so one request gets one answer. It may be
    // called only after asked is true, since an empty std::function throws.
    void answer(std::string url) { std::exchange(m_completion, nullptr)(std::move(url)); }

private:
    std::function<void(std::optional<std::string>)> m_completion;
};

// One item with one attachment. The test keeps its own pointer to the attachment, so it can answer
// after the window has taken the context.
std::shared_ptr<ExtensionContext> contextWith(std::shared_ptr<ItemProvider> attachment) {
    auto context = std::make_shared<ExtensionContext>();
    context->inputItems.push_back(ExtensionItem{{std::move(attachment)}});
    return context;
}

// Returns a copy, because GTK's pointer belongs to the label and does not survive a change of its
// text.
std::string textOf(GtkWidget* label) {
    return gtk_label_get_text(GTK_LABEL(label));
}

GtkWidget* entryOf(GtkWidget* comboBox) {
    return gtk_combo_box_get_child(GTK_COMBO_BOX(comboBox));
}

std::vector<std::string> choicesOf(GtkWidget* comboBox) {
    std::vector<std::string> choices;
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(comboBox));
    GtkTreeIter row;
    for (bool more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row)) {
        char* text = nullptr;
        // The model hands out a newly allocated string, hence the g_free below; a row without text
        // is listed as an empty string.
        gtk_tree_model_get(model, &row, 0, &text, -1);
        choices.emplace_back(text ? text : "");
        g_free(text);
    }
    return choices;
}

// The window drawn, probed at the centre of its icon.
testing::AssertionResult iconShows(const ShareWindow& window, const char* what, test::Tint tint) {
    test::waitForFrames(window.window()); // a quick save may end before the first frame laid the window out
    const auto picture = test::renderWidget(window.window(), std::string("share-window-") + what + ".png");
    if (picture.pixels.empty())
        return testing::AssertionFailure() << "the window drew nothing";
    // The probe point comes from the icon's real bounds within the window, so it follows the
    // layout: an icon at 18 with a width of 48 is probed at 42.
    const auto icon = test::boundsIn(window.icon(), window.window());
    return test::showsTint(picture, static_cast<int>(icon.origin.x + icon.size.width / 2),
                           static_cast<int>(icon.origin.y + icon.size.height / 2), what, tint);
}

class ShareWindowTest : public testing::Test {
protected:
    // Both defaults are removed because a choice or a tag list stored by an earlier test would
    // change how the window opens.
    void SetUp() override {
        test::initGtk();
        test::makeShareZone();
        sharedGroupDefaults().removeObject(kReadLaterChooseTagOnSavingKey);
        sharedGroupDefaults().removeObject(kReadLaterTagsKey);
    }
    void TearDown() override {
        // The window goes first, then what it left queued on main runs, while the manual clock and
        // the members that the callback writes to still exist.
        m_window.reset();
        test::drainMain();
    }

    // Sets the choice and the list together. An empty list still brings up the chooser, as the
    // cancel test relies on.
    static void chooseTags(const std::vector<std::string>& stored) {
        sharedGroupDefaults().set(platform::PropertyValue(true), kReadLaterChooseTagOnSavingKey);
        sharedGroupDefaults().set(platform::PropertyValue(platform::PropertyValue::Array(stored.begin(), stored.end())),
                                  kReadLaterTagsKey);
    }

    void open(std::shared_ptr<ExtensionContext> context) {
        // Replaces the window of an earlier round. The callback points at the fixture, which is
        // why TearDown lets go of the window while the fixture is whole.
        m_window = ShareWindow::create(std::move(context), [this](ShareOutcome outcome, const std::string& message) {
            m_outcomes.push_back(outcome);
            m_message = message;
        });
    }

    bool waitForLabel(const std::string& text) {
        // The 30 seconds are real time and bound a hang; the manual clock stands still meanwhile,
        // so a label cannot be missed because its delay ran out.
        return test::runMainUntil([&] { return textOf(m_window->label()) == text; }, std::chrono::seconds(30));
    }

    // Steps the clock and runs what came due on main.
    void advance(double seconds) {
        m_clock.advance(platform::Clock::seconds(seconds));
        test::drainMain();
    }

    // Declared before the override that refers to it, so it is also destroyed after it.
    platform::ManualClock m_clock;
    platform::ClockOverride m_clockOverride{m_clock};
    std::shared_ptr<ShareWindow> m_window; // goes before the clock override
    // A list and not a single value, so that a second report for the same share shows up as a
    // second entry.
    std::vector<ShareOutcome> m_outcomes;
    std::string m_message;
};

TEST_F(ShareWindowTest, WithoutTheChooserTheSaveStartsAsTheWindowOpensAndTheRequestCompletesASecondAfterSaved) {
    open(makeShareContext({"https://x.org/a"}));
    int saveEnabled = 0;
    // The count goes up at each change that leaves the button enabled, which would catch a moment
    // too short for a look at the end. The plus turns the lambda into the plain function pointer
    // that GTK calls, so the counter has to travel as user data.
    g_signal_connect(m_window->saveButton(), "notify::sensitive",
                     G_CALLBACK(+[](GObject* button, GParamSpec*, gpointer count) {
                         *static_cast<int*>(count) += gtk_widget_get_sensitive(GTK_WIDGET(button));
                     }),
                     &saveEnabled);
    // The main loop has not run since open, so these checks see the window just as it was created.
    EXPECT_EQ(textOf(m_window->label()), "   Saving…");
    EXPECT_FALSE(gtk_widget_get_sensitive(m_window->saveButton()));
    EXPECT_FALSE(gtk_widget_get_visible(m_window->cancelButton()));
    EXPECT_TRUE(gtk_widget_get_visible(m_window->progressIndicator()));
    EXPECT_FALSE(gtk_widget_get_visible(m_window->tagView()));

    ASSERT_TRUE(waitForLabel("Saved!"));
    EXPECT_EQ(textOf(m_window->urlLabel()), "https://x.org/a");
    EXPECT_FALSE(gtk_widget_get_visible(m_window->progressIndicator())) << "hidden once stopped";
    EXPECT_TRUE(iconShows(*m_window, "success", test::kSuccessTint));
    EXPECT_FALSE(gtk_widget_get_visible(m_window->saveButton())) << "nothing is left to press";
    EXPECT_EQ(saveEnabled, 0) << "Save was never enabled";

    const auto records = test::fetchShareRecords({md5("x.org"), RLItem::recordName("https://x.org/a")});
    ASSERT_EQ(records.size(), 2u) << "the site and the article";
    // A save without the chooser stores no tag list at all, which differs from an empty one.
    EXPECT_FALSE(RLItem::read(records.at(RLItem::recordName("https://x.org/a"))).tags);

    // The steps of 0.9 and 0.1 seconds add up to exactly the one second of delay, so the report
    // must come neither before it nor after it.
    advance(0.9);
    EXPECT_TRUE(m_outcomes.empty()) << "still showing Saved!";
    advance(0.1);
    EXPECT_EQ(m_outcomes, std::vector{ShareOutcome::saved});
    // Time enough for a second report, if one were still waiting.
    advance(5);
    EXPECT_EQ(m_outcomes.size(), 1u) << "completed once";
}

TEST_F(ShareWindowTest, TheChooserOffersTheStoredTagsAndSavesTheTrimmedTag) {
    struct TagCase {
        const char* typed;
        const char* link;
        std::optional<std::string> tag;
        std::vector<std::string> storedAfter;
    };
    // A new tag joins the stored ones and the list is then sorted: zeta and alpha with news become
    // alpha, news, zeta. A blank tag counts as none and leaves even the order alone.
    const TagCase cases[] = {
        {"  news ", "https://x.org/tagged", "news", {"alpha", "news", "zeta"}},
        {" \n\t ", "https://x.org/untagged", std::nullopt, {"zeta", "alpha"}}, // left as stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Stored anew in each round, because the first round's save leaves a sorted list with one
        // tag more.
        chooseTags({"zeta", "alpha"});
        m_outcomes.clear();
        open(makeShareContext({c.link}));
        EXPECT_EQ(textOf(m_window->label()), "Add to Read Later");
        EXPECT_EQ(textOf(m_window->urlLabel()), "Choose a tag…");
        EXPECT_TRUE(gtk_widget_get_visible(m_window->tagView()));
        EXPECT_EQ(choicesOf(m_window->tagPopUpButton()), (std::vector<std::string>{"zeta", "alpha"})) << "as stored";
        EXPECT_TRUE(gtk_widget_get_sensitive(m_window->saveButton()));
        EXPECT_TRUE(gtk_widget_get_visible(m_window->cancelButton()));
        EXPECT_FALSE(gtk_widget_get_visible(m_window->progressIndicator()));
        // The window moves the focus on a later turn of the main loop, so the turn has to run
        // before the focus is read.
        test::drainMain();
        // GTK may give the focus to the text widget inside the entry, so a descendant of the entry
        // counts too.
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(m_window->window()));
        EXPECT_TRUE(focus && (focus == entryOf(m_window->tagPopUpButton()) ||
                              gtk_widget_is_ancestor(focus, entryOf(m_window->tagPopUpButton()))))
            << "the focus is in the tag's entry on the next turn";

        gtk_editable_set_text(GTK_EDITABLE(entryOf(m_window->tagPopUpButton())), c.typed);
        // Emitting the signal runs the handler before this call returns, so the saving state can
        // be checked on the next line without a wait.
        g_signal_emit_by_name(m_window->saveButton(), "clicked");
        EXPECT_EQ(textOf(m_window->label()), "   Saving…");
        EXPECT_FALSE(gtk_widget_get_sensitive(m_window->tagPopUpButton()));
        EXPECT_FALSE(gtk_widget_get_visible(m_window->cancelButton()));
        ASSERT_TRUE(waitForLabel("Saved!"));
        EXPECT_FALSE(gtk_widget_get_visible(m_window->saveButton()));

        const auto name = RLItem::recordName(c.link);
        const auto records = test::fetchShareRecords({name});
        ASSERT_EQ(records.size(), 1u);
        // The second case expects no tags at all, not a list holding an empty tag.
        EXPECT_EQ(RLItem::read(records.at(name)).tags,
                  c.tag ? std::optional(std::vector<std::string>{*c.tag}) : std::nullopt);
        EXPECT_EQ(sharedGroupDefaults().stringArray(kReadLaterTagsKey), c.storedAfter);
        advance(1.0);
        EXPECT_EQ(m_outcomes, std::vector{ShareOutcome::saved});
    }
}

TEST_F(ShareWindowTest, TheURLLineShowsTheLinkOnceTheWriterHasItAndAFailureCompletesTwoSecondsLater) {
    auto held = std::make_shared<HeldURLAttachment>();
    open(contextWith(held));
    ASSERT_TRUE(held->asked());
    // Lets work already queued run first, so that the empty line means the link is missing and not
    // just late.
    test::drainMain();
    EXPECT_EQ(textOf(m_window->urlLabel()), "") << "no link yet";

    held->answer("ftp://x.org/a");
    ASSERT_TRUE(waitForLabel("No link to save: share or copy a link that begins with http:// or https://, then try "
                             "again."));
    EXPECT_EQ(textOf(m_window->urlLabel()), "ftp://x.org/a") << "shown although the scheme is refused";
    EXPECT_FALSE(gtk_widget_get_visible(m_window->progressIndicator()));
    EXPECT_TRUE(iconShows(*m_window, "failure", test::kFailureTint));

    // 1.0 and 0.9 make 1.9 seconds, past the one second after which a success would report; the
    // last 0.1 reaches the two seconds.
    advance(1.0);
    advance(0.9);
    EXPECT_TRUE(m_outcomes.empty()) << "the message stays two seconds";
    advance(0.1);
    EXPECT_EQ(m_outcomes, std::vector{ShareOutcome::failed}) << "a failure completes as one, not as saved";
    // The callback gets a short reason, different from the advice that the label shows.
    EXPECT_EQ(m_message, "No valid URL was provided.");
    EXPECT_TRUE(test::fetchShareRecords({RLItem::recordName("ftp://x.org/a")}).empty());
}

TEST_F(ShareWindowTest, CancelWhileChoosingCompletesAtOnceAndSavesNothing) {
    chooseTags({});
    open(makeShareContext({"https://x.org/cancelled"}));
    g_signal_emit_by_name(m_window->cancelButton(), "clicked");
    // The report comes within the click itself, with no step of the clock.
    EXPECT_EQ(m_outcomes, std::vector{ShareOutcome::cancelled});
    EXPECT_FALSE(gtk_widget_get_visible(m_window->window()));
    // Neither a second report nor a late save may follow once the window has been cancelled.
    advance(5);
    test::drainMain();
    EXPECT_EQ(m_outcomes.size(), 1u);
    // The site's record is looked up as well, since a save begun and then dropped could have left
    // it alone in the zone.
    EXPECT_TRUE(test::fetchShareRecords({md5("x.org"), RLItem::recordName("https://x.org/cancelled")}).empty());
}

TEST_F(ShareWindowTest, ClosingTheWindowWhileSavingStillEndsWithTheReport) {
    auto held = std::make_shared<HeldURLAttachment>();
    open(contextWith(held));
    // Closing hides the window without ending it: its label is still read below, and the save goes
    // on.
    gtk_window_close(GTK_WINDOW(m_window->window()));
    EXPECT_FALSE(gtk_widget_get_visible(m_window->window()));
    EXPECT_TRUE(m_outcomes.empty()) << "a save under way is not cancelled";

    held->answer("https://x.org/closed");
    ASSERT_TRUE(waitForLabel("Saved!"));
    // The usual second after the label applies to a hidden window too.
    advance(1.0);
    EXPECT_EQ(m_outcomes, std::vector{ShareOutcome::saved});
    EXPECT_EQ(test::fetchShareRecords({RLItem::recordName("https://x.org/closed")}).size(), 1u);
}

TEST_F(ShareWindowTest, WithoutArgumentsTheCopiedLinkIsSaved) {
    // The clipboard is filled before the window opens, because without the chooser the save starts
    // at once and reads it.
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "https://x.org/copied\n");
    open(makeShareContext({}));
    ASSERT_TRUE(waitForLabel("Saved!"));
    EXPECT_EQ(textOf(m_window->urlLabel()), "https://x.org/copied") << "the line break of the copy trimmed";
    EXPECT_EQ(test::fetchShareRecords({RLItem::recordName("https://x.org/copied")}).size(), 1u);
}

} // namespace
} // namespace tarvel::ext
