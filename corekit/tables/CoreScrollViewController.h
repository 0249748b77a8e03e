#pragma once

#include <memory>

#include "corekit/tables/CoreKitViewController.h"
#include "corekit/tables/CoreScrollView.h"

namespace tarvel::corekit::tables {

// A controller whose content is one scroll view filling its view, made by makeScrollView when the view loads. The
// scroll view's delegate messages are this class's no-op hooks; a subclass that wants them connects itself as the
// delegate. Thread: main.
class CoreScrollViewController : public CoreKitViewController, public CoreScrollViewDelegate {
public:
    // None until the view loads.
    const std::shared_ptr<CoreScrollView>& loadedScrollView() const { return m_scrollView; }
    void setScrollView(std::shared_ptr<CoreScrollView> scrollView) { m_scrollView = std::move(scrollView); }
    // Loads the view first.
    const std::shared_ptr<CoreScrollView>& scrollView();
    virtual std::shared_ptr<CoreScrollView> makeScrollView();

    // The scroll view's, the view loaded first.
    double spacingTop() const override;
    double visibleSpacingTop() const override;

    void loadView() override;

private:
    std::shared_ptr<CoreScrollView> m_scrollView;
};

} // namespace tarvel::corekit::tables
