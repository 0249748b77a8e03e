/*
 * Puts a scroll view into the controller's view at load time and reads both spacings from it;
 * scrollView() touches view() first, which is what makes a spacing query load the view.
 */
#include "corekit/tables/CoreScrollViewController.h"

#include "corekit/base/ImageDrawing.h"

namespace tarvel::corekit::tables {

const std::shared_ptr<CoreScrollView>& CoreScrollViewController::scrollView() {
    view();
    return m_scrollView;
}

std::shared_ptr<CoreScrollView> CoreScrollViewController::makeScrollView() {
    return CoreScrollView::create(defaultViewFrame());
}

// The cast is needed because loading the view, which a query may cause, changes the controller.
double CoreScrollViewController::spacingTop() const {
    return const_cast<CoreScrollViewController*>(this)->scrollView()->spacingTop();
}

double CoreScrollViewController::visibleSpacingTop() const {
    return const_cast<CoreScrollViewController*>(this)->scrollView()->visibleSpacingTop();
}

void CoreScrollViewController::loadView() {
    CoreKitViewController::loadView();
    m_scrollView = makeScrollView();
    m_scrollView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    view()->addSubview(m_scrollView);
}

} // namespace tarvel::corekit::tables
