#include "corekit/tables/CoreKitViewController.h"

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/KeyCharacter.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/windows/Presentation.h"
#include "platform/support/WeakLink.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {

bool isReturnKey(const ui::Event& event) {
    return (event.type == ui::EventType::keyDown || event.type == ui::EventType::keyUp) &&
           (event.characters == KeyCharacter::carriageReturn || event.characters == KeyCharacter::enter);
}

void CoreKitViewController::setNavigationBarItemIdentifiers(std::vector<std::string> identifiers) {
    m_navigationBarItemIdentifiers = std::move(identifiers);
}

void CoreKitViewController::setToolbarItemIdentifiers(std::vector<std::string> identifiers) {
    m_toolbarItemIdentifiers = std::move(identifiers);
}

std::shared_ptr<ui::ViewController> CoreKitViewController::navigationBarController() const {
    return std::dynamic_pointer_cast<ui::ViewController>(m_navigationBarController.lock());
}

void CoreKitViewController::setNavigationBarController(const std::shared_ptr<roles::BarController>& controller) {
    linkBarController(m_navigationBarController, controller);
}

std::shared_ptr<ui::ViewController> CoreKitViewController::toolbarController() const {
    return std::dynamic_pointer_cast<ui::ViewController>(m_toolbarController.lock());
}

void CoreKitViewController::setToolbarController(const std::shared_ptr<roles::BarController>& controller) {
    linkBarController(m_toolbarController, controller);
}

void CoreKitViewController::linkBarController(std::weak_ptr<roles::BarController>& link,
                                              const std::shared_ptr<roles::BarController>& controller) {
    // Every update links the same controllers again. One linked before heard this view's face then, or when the
    // view entered its window; a new one shown in a window takes it at once, not at the next face change.
    if (!platform::relink(link, controller))
        return;
    if (controller && isViewLoaded() && view()->window())
        if (auto* responder = dynamic_cast<ui::Responder*>(controller.get()))
            responder->faceDidChange();
}

void CoreKitViewController::setHasToolbar(bool has) {
    m_hasToolbar = has;
    barVisibilityDidChange();
}

void CoreKitViewController::setHasNavigationBar(bool has) {
    m_hasNavigationBar = has;
    barVisibilityDidChange();
}

void CoreKitViewController::faceDidChange() {
    if (!isViewLoaded())
        return;
    // Views here carry no appearance of their own: the effect views read the face's system appearance.
    view()->setBackground(face()->background);
}

std::shared_ptr<CoreFace> CoreKitViewController::face() const {
    if (m_face)
        return m_face;
    if (isViewLoaded())
        if (auto parent = const_cast<CoreKitViewController*>(this)->view()->superview())
            return corekit::face(static_cast<const ui::Responder&>(*parent));
    return responderChainFace(*this);
}

void CoreKitViewController::setFace(std::shared_ptr<CoreFace> face) {
    const bool same = m_face && m_face == face;
    m_face = std::move(face);
    if (!same)
        postFaceDidChange();
}

std::shared_ptr<ui::View> CoreKitViewController::recalculateKeyViewLoop(std::shared_ptr<ui::View> previous) {
    auto first = view()->firstKeyView();
    if (!first)
        return previous;
    if (previous)
        previous->setNextKeyView(first);
    return first;
}

std::shared_ptr<ui::CoreTraitCollection> CoreKitViewController::traitCollection() {
    return currentTraitCollection(*this);
}

void CoreKitViewController::keyDown(const ui::Event& event) {
    if (isReturnKey(event) && view()->isUserInteractionEnabled() && handleReturnKey())
        return;
    ui::ViewController::keyDown(event);
}

bool CoreKitViewController::cancelOperation(ui::Responder* /*sender*/) {
    auto navigation = enclosingNavigationViewController(*this);
    if (!navigation || !navigation->isModalCancellablePushPop())
        return false;            // up to the window: an overlay closes its card, a panel itself
    dismissFromPresenter(*this); // hides the panel it is in, else dismisses it from its presenter
    return true;
}

void CoreKitViewController::loadView() {
    setView(CoreBackgroundView::create(defaultViewFrame())); // sized later by its container
}

void CoreKitViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    traitCollectionDidChange(traitCollection());
}

std::shared_ptr<CoreKitViewController> enclosingNavigationViewController(const ui::Responder& responder) {
    for (auto r = std::const_pointer_cast<ui::Responder>(responder.shared_from_this()); r; r = r->nextResponder())
        if (auto controller = std::dynamic_pointer_cast<CoreKitViewController>(r))
            if (controller->isNavigationViewController())
                return controller;
    return nullptr;
}

} // namespace tarvel::corekit::tables
