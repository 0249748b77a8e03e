#include <gtest/gtest.h>

#include "platform/testsupport/MainThread.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

class TransactionTest : public testing::Test {
protected:
    void SetUp() override {
        Transaction::flush(); // nothing left open by an earlier test
        window->setOnRedrawRequest([this] { ++redraws; });
        layered->setWantsLayer(true);
        window->contentView()->addSubview(layered);
        Transaction::flush();
        redraws = 0;
    }

    std::shared_ptr<Window> window = Window::create(Rect(0, 0, 200, 100));
    std::shared_ptr<View> layered = View::create(Rect(0, 0, 50, 50));
    int redraws = 0;
};

TEST_F(TransactionTest, ANestedTransactionAsksForOneRedrawAtTheOutermostCommit) {
    Transaction::begin();
    layered->setFrame(Rect(10, 10, 20, 20));
    Transaction::begin();
    Transaction::setDisableActions(true);
    EXPECT_TRUE(Transaction::disableActions());
    layered->layer()->setOpacity(0.5f);
    auto sublayer = Layer::create();
    layered->layer()->addSublayer(sublayer);
    sublayer->setCornerRadius(4); // a layer that backs no view reaches the window through its superlayer
    Transaction::commit();
    EXPECT_FALSE(Transaction::disableActions());
    EXPECT_EQ(redraws, 0);
    Transaction::commit();
    EXPECT_EQ(redraws, 1);
    test::drainMain();
    EXPECT_EQ(redraws, 1);
}

TEST_F(TransactionTest, AChangeOutsideATransactionRedrawsOnTheNextTurnOfTheMainQueue) {
    layered->setHidden(true);
    layered->setAlphaValue(0.3);
    EXPECT_EQ(redraws, 0);
    test::drainMain();
    EXPECT_EQ(redraws, 1);

    View::create(Rect())->setFrame(Rect(0, 0, 5, 5)); // in no window: nothing to redraw
    test::drainMain();
    EXPECT_EQ(redraws, 1);
}

} // namespace
} // namespace tarvel::ui
