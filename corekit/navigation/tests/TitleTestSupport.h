#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/tables/CoreScrollViewController.h"
#include "platform/ui/Layer.h"

namespace tarvel::test {

// A list whose large title starts where the test says.
class TitledList final : public corekit::tables::CoreScrollViewController {
public:
    double largeTitleLocation() const override { return location; }
    double location = 15;
};

// A title item in a bar `width` points wide on a 2× screen, over a list that reserves `spacingTop` for its header.
struct TitleFixture {
    using Title = corekit::nav::CoreBarItem::Title;

    // The first pass runs with `visible` points of the header showing (all of it when absent), after `configure`.
    explicit TitleFixture(double spacingTop, Title::SizeMode mode = Title::SizeMode::regular, double width = 400,
                          std::optional<double> visible = std::nullopt,
                          const std::function<void(Title::Labels&)>& configure = {})
        : item(Title::create("title.list", mode)) {
        scrollView = controller->scrollView();
        scrollView->setFrame(ui::Rect(0, 0, width, 600));
        scrollView->setSpacingTop(spacingTop);
        item->setAssociatedScrollView(scrollView);
        item->container()->layer()->setContentsScale(2);
        labels()->layer()->setContentsScale(2);
        for (const auto& label : {labels()->large, labels()->regular, labels()->largeCaption, labels()->regularCaption})
            label->layer()->setContentsScale(2);
        place(visible.value_or(spacingTop));
        if (configure)
            configure(*labels());
        item->container()->setFrame(ui::Rect(0, 0, width, 52 + spacingTop));
    }

    const std::shared_ptr<Title::Labels>& labels() const { return item->labels(); }

    // Shows `visible` points of the header (more than spacingTop pulls the content down, less scrolls it up) and
    // runs the pass.
    void show(double visible) {
        place(visible);
        labels()->layoutLabels();
    }
    void place(double visible) {
        const double top = scrollView->adjustedContentInset().top;
        const ui::Rect b = scrollView->bounds();
        scrollView->setBounds(ui::Rect(0, scrollView->spacingTop() - visible - top, b.width(), b.height()));
    }
    void rest() { show(scrollView->spacingTop()); }
    void pull(double distance) { show(scrollView->spacingTop() + distance); }

    std::shared_ptr<TitledList> controller = std::make_shared<TitledList>();
    std::shared_ptr<corekit::tables::CoreScrollView> scrollView;
    std::shared_ptr<Title> item;
};

} // namespace tarvel::test
