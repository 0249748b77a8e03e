#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Roles.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/ui/CoreTraitCollection.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit::roles {

// The controller of one bar segment (the navigation code's bar view controller, itself a ui::ViewController): the
// base controller links its two bars weakly and hands them face changes.
class BarController : public virtual Role {};

} // namespace tarvel::corekit::roles

namespace tarvel::corekit::tables {

// A key-down or key-up whose characters are Return or the keypad's Enter (U+0003).
bool isReturnKey(const ui::Event& event);

// The base of every view controller of the program: the bar item identifiers it wants, weak links to the two bar
// controllers that show them, its own or an inherited face, Return and Escape, and its share of the window's
// key-view loop. Its view is a CoreBackgroundView. Thread: main.
class CoreKitViewController : public ui::ViewController,
                              public ui::SizeableViewController,
                              public CoreScrollView::Column,
                              public roles::FaceHolder,
                              public roles::KeyViewLoopColumn {
public:
    // The presentation styles controllers are shown with; `autoStyle` is the design's `auto`, a keyword here.
    enum class Animation { none, autoStyle, fade, top, bottom, left, right, pop, topSheet, bottomSheet };

    static constexpr double kLargeTitleLocation = 15;

    // The virtual operations, in the order subclasses know them.
    virtual std::vector<std::string> navigationBarItemIdentifiers() const { return m_navigationBarItemIdentifiers; }
    virtual void setNavigationBarItemIdentifiers(std::vector<std::string> identifiers);
    virtual std::vector<std::string> toolbarItemIdentifiers() const { return m_toolbarItemIdentifiers; }
    virtual void setToolbarItemIdentifiers(std::vector<std::string> identifiers);
    // The bar controllers are ui::ViewControllers; the getters answer them as such (none once they are gone).
    std::shared_ptr<ui::ViewController> navigationBarController() const override;
    virtual void setNavigationBarController(const std::shared_ptr<roles::BarController>& controller);
    std::shared_ptr<ui::ViewController> toolbarController() const override;
    virtual void setToolbarController(const std::shared_ptr<roles::BarController>& controller);
    bool hasToolbar() const override { return m_hasToolbar; }
    virtual void setHasToolbar(bool has);
    bool hasNavigationBar() const override { return m_hasNavigationBar; }
    virtual void setHasNavigationBar(bool has);
    // The view takes the face's background.
    void faceDidChange() override;
    // The face set here, else the face of the view's superview, else the responder chain's.
    std::shared_ptr<CoreFace> face() const override;
    // Posts the change unless the very face held already is set again; none over none posts too.
    virtual void setFace(std::shared_ptr<CoreFace> face);
    // Whether Return did something here (a form submits); the base does nothing.
    virtual bool handleReturnKey() { return false; }
    // Links the first key view of this controller's view after previous and answers it; previous when the view
    // has none, so the window's loop passes over this controller.
    virtual std::shared_ptr<ui::View> recalculateKeyViewLoop(std::shared_ptr<ui::View> previous);
    virtual void barVisibilityDidChange() {}

    // What Escape asks of the controller's navigation controller, answered by the navigation code.
    virtual bool isNavigationViewController() const { return false; }
    virtual bool isModalCancellablePushPop() const { return false; }

    // Where the title item puts its large title.
    virtual double largeTitleLocation() const { return kLargeTitleLocation; }

    // The window's traits when the view is in a toolkit window, else a new default collection.
    std::shared_ptr<ui::CoreTraitCollection> traitCollection();

    // The responder and controller messages.
    void keyDown(const ui::Event& event) override;
    // Escape closes the panel or dismisses the controller in a cancellable modal navigation; anywhere else it goes
    // on up to the window, which closes an overlay's card or a panel.
    bool cancelOperation(ui::Responder* sender) override;
    std::shared_ptr<ui::View> recalculateKeyViewLoopWithPreviousView(std::shared_ptr<ui::View> previous) final {
        return recalculateKeyViewLoop(std::move(previous));
    }
    void loadView() override;
    void viewDidLoad() override;

private:
    std::vector<std::string> m_navigationBarItemIdentifiers;
    std::vector<std::string> m_toolbarItemIdentifiers;
    std::weak_ptr<roles::BarController> m_navigationBarController;
    std::weak_ptr<roles::BarController> m_toolbarController;
    bool m_hasToolbar = true;
    bool m_hasNavigationBar = true;
    std::shared_ptr<CoreFace> m_face;

    void linkBarController(std::weak_ptr<roles::BarController>& link,
                           const std::shared_ptr<roles::BarController>& controller);
};

// The navigation controller of a responder: the first along it and its next responders that is one; none at the
// end of the chain.
std::shared_ptr<CoreKitViewController> enclosingNavigationViewController(const ui::Responder& responder);

} // namespace tarvel::corekit::tables
