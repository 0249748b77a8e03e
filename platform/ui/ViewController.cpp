/*
 * Keeps three sets of links in step: controller and view, parent and child, presenter and
 * presented. The owning side holds strong pointers and the other side a weak one, so each change
 * writes both ends. The weak ends come from shared_from_this, so a controller must already be held
 * by a shared_ptr before it takes a view, a child or a presentation.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/support/Check.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"

namespace tarvel::ui {

std::shared_ptr<ViewController> ViewController::create() {
    return std::make_shared<ViewController>();
}

ViewController::ViewController() {
    TARVEL_UI_ASSERT_MAIN();
}

ViewController::~ViewController() = default;

const std::shared_ptr<View>& ViewController::view() {
    TARVEL_UI_ASSERT_MAIN();
    if (!m_view) {
        TARVEL_CHECK(!m_loadingView); // a loadView that asks for the view it is making
        m_loadingView = true;
        loadView();
        m_loadingView = false;
        TARVEL_CHECK(m_view != nullptr);
        // Runs with m_view set and the loading flag cleared, so viewDidLoad may call view()
        // without loading again.
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view) {
    TARVEL_UI_ASSERT_MAIN();
    // The old view's link is cleared only while it still names this controller; another controller
    // may have taken the view since.
    if (m_view && m_view->viewController().get() == this)
        m_view->extras().viewController.reset();
    m_view = std::move(view);
    if (m_view)
        m_view->extras().viewController = std::static_pointer_cast<ViewController>(shared_from_this());
}

void ViewController::postFaceDidChange() {
    view()->postFaceDidChange();
}

void ViewController::loadView() {
    setView(View::create());
}

void ViewController::addChild(std::shared_ptr<ViewController> child) {
    insertChild(std::move(child), m_children.size());
}

void ViewController::insertChild(std::shared_ptr<ViewController> child, std::size_t index) {
    TARVEL_UI_ASSERT_MAIN();
    if (!child || child.get() == this)
        return;
    if (child->parent())
        child->removeFromParent();
    child->willMoveToParent(this);
    // Clamped after the removal above, which may have shortened this same list: with children A,
    // B, C, inserting A at 3 leaves B, C, clamps to 2 and gives B, C, A.
    index = std::min(index, m_children.size());
    child->m_parent = std::static_pointer_cast<ViewController>(shared_from_this());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->didMoveToParent(this);
}

void ViewController::removeFromParent() {
    TARVEL_UI_ASSERT_MAIN();
    auto parent = m_parent.lock();
    if (!parent)
        return;
    auto self = std::static_pointer_cast<ViewController>(shared_from_this()); // the parent holds the last reference
    willMoveToParent(nullptr);
    std::erase(parent->m_children, self);
    m_parent.reset();
    didMoveToParent(nullptr);
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           std::shared_ptr<PresentationAnimator> animator) {
    TARVEL_UI_ASSERT_MAIN();
    TARVEL_CHECK(controller && controller.get() != this);
    TARVEL_CHECK(!controller->presentingViewController());
    controller->m_presenting = std::static_pointer_cast<ViewController>(shared_from_this());
    m_presented.push_back(controller);
    // A null animator is stored too, so that both lists keep matching indexes for the dismissal.
    m_animators.push_back(animator);
    if (animator)
        animator->animatePresentation(*controller, *this);
}

void ViewController::dismissViewController(const std::shared_ptr<ViewController>& controller) {
    TARVEL_UI_ASSERT_MAIN();
    const auto at = std::find(m_presented.begin(), m_presented.end(), controller);
    if (at == m_presented.end())
        return;
    const auto index = at - m_presented.begin();
    auto presented = *at; // both stay alive through the animator's call
    auto animator = m_animators[static_cast<std::size_t>(index)];
    // Both entries go before the animator runs, so a repeated dismissal from inside its call finds
    // nothing and returns.
    m_presented.erase(at);
    m_animators.erase(m_animators.begin() + index);
    presented->m_presenting.reset();
    if (animator)
        animator->animateDismissal(*presented, *this);
}

std::shared_ptr<Responder> ViewController::naturalNextResponder() const {
    // Reads m_view rather than view(), so walking the responder chain never loads a view.
    return m_view ? std::static_pointer_cast<Responder>(m_view->superview()) : nullptr;
}

} // namespace tarvel::ui
