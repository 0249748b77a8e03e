// The subscription editor drawn over a window under Xvfb: its card with the bar's title and caption, and the
// folder rows with the feed's folder checked.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "setup/editors/EditSubscriptionController.h"
#include "setup/tests/EditorTestSupport.h"

namespace tarvel::setup {
namespace {

using forms::FormView;
using Label = corekit::nav::CoreBarItem::Title::TransformableLabel;

// The window's root is painted in this flat colour so that the last check can tell the card from
// bare window.
const ui::Color kBehind = ui::Color::sRGB(0.25, 0.45, 0.65);

// The first view of the tree, depth first, that the test accepts.
std::shared_ptr<ui::View> findView(const std::shared_ptr<ui::View>& view,
                                   const std::function<bool(const ui::View&)>& accept) {
    // The parent is tried before its children, so when nested views both match, the outer one is
    // returned. Siblings are tried in subview order.
    if (accept(*view))
        return view;
    for (const auto& child : view->subviews())
        if (auto found = findView(child, accept))
            return found;
    return nullptr;
}

// A view's rectangle from the window's top left, as the probes take it.
ui::Rect inPicture(const ui::View& view, const ui::Window& window) {
    // Converting to a null view gives window coordinates, whose y grows upwards, while the
    // picture's y grows downwards. In a content view 700 high, a rectangle whose maxY is 650
    // therefore starts 50 below the top.
    const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
    return ui::Rect(r.minX(), window.contentView()->bounds().height() - r.maxY(), r.width(), r.height());
}

using EditorsScreenshot = test::EditorTest;

TEST_F(EditorsScreenshot, TheSubscriptionEditorShowsTheFeedsAddressAndItsCheckedFolder) {
    root->view()->setWantsLayer(true);
    root->view()->setBackgroundColor(kBehind);
    auto news = addRow<Folder>("News");
    addRow<Folder>("Science");
    addRow<Folder>("Technology");
    auto feed = addFeed("The Example Daily", "https://www.example.org/daily/feed.xml");
    putIn(*news, *feed);
    auto& host = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(host);
    window->makeKeyWindow();

    auto container = EditSubscriptionController::create(connector, feed);
    present(container);
    auto editor = container->editorController();
    // The capture reads what has been drawn, so frames must pass after the card is presented and
    // its springs have settled.
    tarvel::test::waitForFrames(host.host().widget(), 3);

    const auto shot = tarvel::test::Screenshot::take(*window, "edit-subscription");
    // A failed capture has zero width; stopping here keeps the later checks from probing an empty
    // picture.
    ASSERT_GT(shot.width(), 0) << shot.error();

    auto row = test::rowWithKey<FormView::MultiButtonCell>(*editor, news->id());
    ASSERT_TRUE(row && row->button()->isSelected());
    const ui::Rect button = inPicture(*row->button(), *window);
    // The probe looks at a single point, 20 in from the button's right edge at mid-height, so
    // moving the dot within the row breaks this check.
    EXPECT_TRUE(shot.shows("the checked folder's dot in the accent colour", button.maxX() - 20, button.midY(),
                           corekit::CoreButton::accentColor(), 0.08));

    const auto caption =
        std::dynamic_pointer_cast<Label>(findView(container->view()->window()->contentView(), [](const ui::View& view) {
            auto* label = dynamic_cast<const Label*>(&view);
            return label && label->text() == std::optional<std::string>("example.org/daily/feed.xml") &&
                   label->alpha() > 0.5 && !label->isHidden();
        }));
    ASSERT_TRUE(caption) << "the caption line under the title shows the address";
    const auto colour = caption->label()->textColor();
    ASSERT_TRUE(colour);
    const ui::Rect captionRect = inPicture(*caption, *window);
    // The caption's colour is translucent: its ink is that colour laid over the header beside it.
    const auto beside = shot.at(captionRect.maxX() + 12, captionRect.midY());
    ASSERT_TRUE(beside);
    // The header colour is sampled from the picture, 12 to the right of the caption, so that point
    // must stay free of text and icons.
    const ui::Color header = ui::Color::sRGB(beside->red, beside->green, beside->blue);
    EXPECT_GT(shot.pointsShowing(captionRect, tarvel::test::over(*colour, header), 0.1), 8)
        << "the caption's text is drawn under the title";

    // The centre of the card must differ from the backdrop, which proves that the card is opaque
    // there.
    const auto card = inPicture(*container->view(), *window);
    EXPECT_FALSE(shot.shows("the card covers the window's colour", card.midX(), card.midY(), kBehind, 0.1));
}

} // namespace
} // namespace tarvel::setup
