#include "platform/ui/Responder.h"

#include "platform/ui/MainThread.h"

namespace tarvel::ui {

Responder::~Responder() = default;

std::shared_ptr<Responder> Responder::nextResponder() const {
    return m_explicitNext ? m_explicitNext->lock() : naturalNextResponder();
}

void Responder::setNextResponder(std::weak_ptr<Responder> responder) {
    TARVEL_UI_ASSERT_MAIN();
    m_explicitNext = std::make_unique<std::weak_ptr<Responder>>(std::move(responder));
}

bool Responder::tryToPerform(Action action, Responder* sender) {
    TARVEL_UI_ASSERT_MAIN();
    if (performAction(action, sender))
        return true;
    // Each step holds the next responder, so a handler that rearranges the chain cannot free it under the walk.
    for (auto next = nextResponder(); next; next = next->nextResponder())
        if (next->performAction(action, sender))
            return true;
    return false;
}

bool Responder::performAction(Action action, Responder* sender) {
    using Member = bool (Responder::*)(Responder*);
    static const struct {
        const Action& action;
        Member member;
    } kStandard[] = {
        {actions::cancelOperation, &Responder::cancelOperation},
        {actions::moveLeft, &Responder::moveLeft},
        {actions::moveRight, &Responder::moveRight},
        {actions::moveUp, &Responder::moveUp},
        {actions::moveDown, &Responder::moveDown},
        {actions::moveToBeginningOfDocument, &Responder::moveToBeginningOfDocument},
        {actions::moveToEndOfDocument, &Responder::moveToEndOfDocument},
        {actions::pageUp, &Responder::pageUp},
        {actions::pageDown, &Responder::pageDown},
        {actions::scrollPageUp, &Responder::scrollPageUp},
        {actions::scrollPageDown, &Responder::scrollPageDown},
        {actions::scrollToBeginningOfDocument, &Responder::scrollToBeginningOfDocument},
        {actions::scrollToEndOfDocument, &Responder::scrollToEndOfDocument},
        {actions::insertNewline, &Responder::insertNewline},
        {actions::insertTab, &Responder::insertTab},
        {actions::insertBacktab, &Responder::insertBacktab},
        {actions::deleteBackward, &Responder::deleteBackward},
        {actions::deleteForward, &Responder::deleteForward},
        {actions::selectAll, &Responder::selectAll},
    };
    for (const auto& entry : kStandard)
        if (entry.action == action)
            return (this->*entry.member)(sender);
    return false;
}

#define TARVEL_FORWARD_EVENT(name)                                                                                     \
    void Responder::name(const Event& event) {                                                                         \
        if (auto next = nextResponder())                                                                               \
            next->name(event);                                                                                         \
    }

TARVEL_FORWARD_EVENT(mouseDown)
TARVEL_FORWARD_EVENT(mouseUp)
TARVEL_FORWARD_EVENT(mouseDragged)
TARVEL_FORWARD_EVENT(mouseMoved)
TARVEL_FORWARD_EVENT(mouseEntered)
TARVEL_FORWARD_EVENT(mouseExited)
TARVEL_FORWARD_EVENT(rightMouseDown)
TARVEL_FORWARD_EVENT(rightMouseUp)
TARVEL_FORWARD_EVENT(rightMouseDragged)
TARVEL_FORWARD_EVENT(keyDown)
TARVEL_FORWARD_EVENT(keyUp)
TARVEL_FORWARD_EVENT(flagsChanged)
TARVEL_FORWARD_EVENT(scrollWheel)
TARVEL_FORWARD_EVENT(swipe)
TARVEL_FORWARD_EVENT(magnify)
TARVEL_FORWARD_EVENT(smartMagnify)

#undef TARVEL_FORWARD_EVENT

void Responder::navigationBack(Responder* sender) {
    if (auto next = nextResponder())
        next->navigationBack(sender);
}

std::shared_ptr<Responder> Responder::navigationPanHandlerFor(GestureRecognizer& pan) {
    auto next = nextResponder();
    return next ? next->navigationPanHandlerFor(pan) : nullptr;
}

} // namespace tarvel::ui
