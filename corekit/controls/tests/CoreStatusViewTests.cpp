/*
 * Checks how a status view replaces its text with no animation, a move or a pop, with frames
 * advanced by hand so that states halfway can be examined. After a change that is not deferred,
 * label() is already the new label, or null without a text, while a label that is animated out
 * stays a subview until its fade ends. A pop that brings a label in locks the view, and changes
 * made meanwhile wait for it.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreStatusView.h"
#include "corekit/controls/tests/ManualFrames.h"

namespace tarvel::corekit {
namespace {

using Animation = CoreStatusView::Animation;

// The height of 12 matters to the move test: labels enter from y 12 and leave to y -12.
std::shared_ptr<CoreStatusView> statusView() {
    return CoreStatusView::create(ui::Rect(0, 0, 120, 12));
}

TEST(CoreStatusView, ChangesDuringAPopWaitAndOnlyTheLastIsApplied) {
    test::ManualFrames frames;
    auto status = statusView();
    status->setText("A", Animation::pop);
    ASSERT_TRUE(status->isLocked());
    const auto a = status->label();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->frame().origin.x, 100) << "with nothing to replace, the pop comes in from 100 to the right";
    EXPECT_EQ(a->alpha(), 0);

    // Both calls meet a locked view. There is one waiting change and not a queue, so C replaces B
    // together with its animation.
    status->setText("B", Animation::move);
    status->setText("C", Animation::none);
    frames.run(5);
    EXPECT_TRUE(status->isLocked()) << "A is still coming in";
    EXPECT_EQ(status->label(), a);
    EXPECT_EQ(a->text(), "A");
    EXPECT_EQ(status->subviews().size(), 1u) << "the deferred move made no label";

    // The end of the pop unlocks the view and applies the waiting change.
    frames.settle();
    EXPECT_FALSE(status->isLocked());
    EXPECT_EQ(status->label(), a) << "the none change reuses the arrived label";
    EXPECT_EQ(a->text(), "C");
    EXPECT_EQ(status->subviews().size(), 1u) << "B was never shown";
    EXPECT_EQ(a->frame().origin.x, 0);
    EXPECT_NEAR(a->alpha(), 1, 1e-3);
}

TEST(CoreStatusView, APopWithNothingToMoveInDoesNotLock) {
    test::ManualFrames frames;
    {
        SCOPED_TRACE("no text: the label leaves to the right");
        auto status = statusView();
        status->setText("A", Animation::none);
        // Holding the label here lets the test read its final frame after the view has dropped it.
        const auto a = status->label();
        status->setText(std::nullopt, Animation::pop);
        EXPECT_FALSE(status->isLocked());
        EXPECT_EQ(status->label(), nullptr);
        EXPECT_EQ(a->superview(), status) << "still fading";
        frames.settle();
        EXPECT_EQ(a->frame().origin.x, 50);
        EXPECT_EQ(a->superview(), nullptr);
        EXPECT_TRUE(status->subviews().empty());
    }
    {
        SCOPED_TRACE("two empty texts at x 0: the pop-in would start where it ends");
        auto status = statusView();
        status->setText(std::nullopt, Animation::none);
        status->setText("", Animation::pop);
        EXPECT_FALSE(status->isLocked());
        // No frame has run since the pop. Had it locked the view, this text would be deferred and
        // the next check would fail.
        status->setText("D", Animation::none);
        EXPECT_EQ(status->label()->text(), "D") << "applied at once";
    }
}

TEST(CoreStatusView, APopReplacingALabelStartsWhereTheTextsMeet) {
    test::ManualFrames frames;
    auto status = statusView();
    status->setText("Syncing", Animation::none);
    const auto old = status->label();
    status->setText("Done", Animation::pop);
    const auto incoming = status->label();
    ASSERT_NE(incoming, old);
    const double width = incoming->textWidth(); // the old label was never drawn: its drawn width is 0
    ASSERT_GT(width, 0);
    // For a new text 40 wide, the incoming label starts at x 20 and ends at 0, while the old one
    // ends at -10.
    EXPECT_EQ(incoming->frame().origin.x, width / 2);
    EXPECT_TRUE(status->isLocked());
    frames.settle();
    EXPECT_FALSE(status->isLocked());
    EXPECT_EQ(incoming->frame().origin.x, 0);
    EXPECT_EQ(old->frame().origin.x, -width / 4);
    EXPECT_EQ(old->superview(), nullptr) << "removed after its fade";
    EXPECT_EQ(incoming->textTransform(), CoreLabel::TextTransform::uppercase);
}

TEST(CoreStatusView, MovedOutLabelsFadePastZeroAndRemoveThemselves) {
    test::ManualFrames frames;
    auto status = statusView();
    status->setText("A", Animation::move);
    const auto a = status->label();
    EXPECT_FALSE(status->isLocked());
    EXPECT_EQ(a->frame().origin.y, 12) << "comes up from below";
    frames.settle();
    EXPECT_EQ(a->frame().origin.y, 0);

    status->setText("B", Animation::move);
    const auto b = status->label();
    EXPECT_EQ(status->subviews().size(), 2u);
    const ui::Color red = ui::Color::sRGB(1, 0, 0);
    // The colour goes to the current label, b, although a is still a subview.
    status->setTextColor(red);
    EXPECT_EQ(b->textColor(), red);
    EXPECT_NE(a->textColor(), red) << "a leaving label keeps its colour";

    frames.settle();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(a->frame().origin.y, -12) << "sent up and out";
    EXPECT_EQ(a->alpha(), -1) << "the model keeps the target; the host draws it as 0";
    EXPECT_EQ(status->subviews().size(), 1u);

    status->setText(std::nullopt, Animation::move);
    EXPECT_EQ(status->label(), nullptr);
    // From here the test's own pointer and the animation run are what keep b alive, so a count of
    // 1 after settling shows that the run has released it.
    status.reset(); // a lost view is harmless: the run holds the leaving label until its fade ends
    frames.settle();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(b.use_count(), 1) << "the run let go of it";
}

} // namespace
} // namespace tarvel::corekit
