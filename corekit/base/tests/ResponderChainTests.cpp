#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/ResponderChain.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

class ChainRow final : public ui::View, public roles::TableViewCell {
public:
    bool isHighlighted() const override { return false; }
    bool isSelected() const override { return false; }
};
class ChainTable final : public ui::View, public roles::TableView, public roles::ScrollView {};
class ChainForm final : public ui::View, public roles::FormView, public roles::ScrollView {};
class ChainBar final : public ui::View, public roles::NavigationBar {};
class ChainBarView final : public ui::View, public roles::BarView {};

TEST(ResponderChain, ViewControllerIsTheNearestControllerUpTheChain) {
    auto window = ui::Window::create(ui::Rect(0, 0, 300, 200));
    auto controller = ui::ViewController::create();
    window->contentView()->addSubview(controller->view());
    auto inner = ui::View::create(ui::Rect());
    auto leaf = ui::View::create(ui::Rect());
    controller->view()->addSubview(inner);
    inner->addSubview(leaf);

    EXPECT_EQ(viewController(*leaf), controller);
    EXPECT_EQ(enclosingViewController(*inner), controller);
    EXPECT_EQ(viewController(*controller), controller);
    EXPECT_EQ(viewController(*window), nullptr);
    EXPECT_EQ(viewController(*window->contentView()), nullptr) << "above the controller's view";
}

TEST(ResponderChain, EnclosingViewsFindTheViewItselfOrTheNearestAncestorOfTheirRole) {
    auto form = std::make_shared<ChainForm>();
    auto table = std::make_shared<ChainTable>();
    auto row = std::make_shared<ChainRow>();
    auto label = ui::View::create(ui::Rect());
    form->addSubview(table);
    table->addSubview(row);
    row->addSubview(label);
    auto bar = std::make_shared<ChainBar>();
    auto barView = std::make_shared<ChainBarView>();
    auto button = ui::View::create(ui::Rect());
    bar->addSubview(barView);
    barView->addSubview(button);

    EXPECT_EQ(enclosingTableViewCell(*row), row) << "a row itself";
    EXPECT_EQ(enclosingTableViewCell(*label), row);
    EXPECT_EQ(enclosingTableViewCell(*table), nullptr);
    EXPECT_EQ(enclosingTableView(*label), table);
    EXPECT_EQ(enclosingCoreScrollView(*label), table) << "the nearest scroll view, not the form";
    EXPECT_EQ(enclosingFormView(*label), form);
    EXPECT_EQ(enclosingBarView(*button), barView);
    EXPECT_EQ(enclosingBar(*button), bar);
    EXPECT_EQ(enclosingBar(*label), nullptr);
}

} // namespace
} // namespace tarvel::corekit
