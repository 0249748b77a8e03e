#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CoreTraitCollection.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace tarvel::ui {

class View;
class ViewController;

// Shows and hides a presented controller; the presenter keeps the animator until the dismissal.
class PresentationAnimator {
public:
    virtual ~PresentationAnimator() = default;
    virtual void animatePresentation(ViewController& presented, ViewController& presenting) = 0;
    virtual void animateDismissal(ViewController& presented, ViewController& presenting) = 0;
};

// A controller that carries bar controllers (the toolkit's column controllers implement it): a face change reaches its
// navigation-bar controller, then its toolbar controller, right after the controller itself.
class SizeableViewController {
public:
    virtual ~SizeableViewController() = default;
    virtual std::shared_ptr<ViewController> navigationBarController() const = 0;
    virtual std::shared_ptr<ViewController> toolbarController() const = 0;
};

// Owns one view, made on first use (loadView, then viewDidLoad), with child controllers and the controllers it
// presents. In the responder chain it sits between its view and the view's superview. The parent and the
// presenting controller are weak; children and presented controllers are owned. Thread: main (checked).
class ViewController : public Responder {
public:
    static std::shared_ptr<ViewController> create();
    ViewController();
    ~ViewController() override;

    const std::shared_ptr<View>& view(); // loads the view when there is none
    void setView(std::shared_ptr<View> view);
    bool isViewLoaded() const { return m_view != nullptr; }
    // Must set the view; the default makes a plain view with an empty frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Propagates a face change through the view (loaded for it) and everything below.
    virtual void postFaceDidChange();
    // Around the view entering and leaving a window.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

    // Children. Adding takes the child from its old parent first.
    std::shared_ptr<ViewController> parent() const { return m_parent.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& children() const { return m_children; }
    void addChild(std::shared_ptr<ViewController> child);
    void insertChild(std::shared_ptr<ViewController> child, std::size_t index);
    void removeFromParent();
    virtual void willMoveToParent(ViewController* /*parent*/) {}
    virtual void didMoveToParent(ViewController* /*parent*/) {}

    // Presentation. A controller is presented by one presenter at a time.
    void presentViewController(std::shared_ptr<ViewController> controller,
                               std::shared_ptr<PresentationAnimator> animator);
    void dismissViewController(const std::shared_ptr<ViewController>& controller);
    const std::vector<std::shared_ptr<ViewController>>& presentedViewControllers() const { return m_presented; }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }

    // Virtual, so that a presentation or a panel sizes a controller by its own rule (a form measures its rows and
    // may load its view to do so); by default the size last set.
    virtual Size preferredContentSize() { return m_preferredContentSize; }
    virtual void setPreferredContentSize(Size size) { m_preferredContentSize = size; }

    // What the column navigation and the bars ask of every controller; controllers override what they care about.
    // The height the bars cover above the content, and the part of it still visible at the scroll position.
    virtual double spacingTop() const { return 0; }
    virtual double visibleSpacingTop() const { return 0; }
    // How strongly the bar separators show, 0 to 1 ("Visiblity" is the spelling subclasses override).
    virtual double navigationBarSeparatorVisiblity() const { return 1; }
    virtual double toolbarSeparatorVisiblity() const { return 1; }
    virtual double navigationBarSeparatorInset() const { return 0; }
    virtual double toolbarSeparatorInset() const { return 0; }
    virtual bool shouldCollapseBars() const { return false; }
    // Sent when the controller's column becomes visible or hidden.
    virtual void didBecomeVisible() {}
    virtual void didBecomeHidden() {}
    virtual void traitCollectionDidChange(const std::shared_ptr<CoreTraitCollection>& /*previous*/) {}
    // Sent while a presentation scales the controller's content.
    virtual void presentationTransformWithScale(double /*scale*/) {}

protected:
    std::shared_ptr<Responder> naturalNextResponder() const override;

private:
    std::shared_ptr<View> m_view;
    bool m_loadingView = false;
    std::weak_ptr<ViewController> m_parent;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::vector<std::shared_ptr<ViewController>> m_presented;
    std::vector<std::shared_ptr<PresentationAnimator>> m_animators; // one per presented controller
    std::weak_ptr<ViewController> m_presenting;
    Size m_preferredContentSize;
};

} // namespace tarvel::ui
