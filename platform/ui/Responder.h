#pragma once

#include <memory>

#include "platform/ui/Action.h"
#include "platform/ui/Event.h"

namespace tarvel::ui {

class GestureRecognizer;

// The base of everything that takes part in event handling: views, view controllers and windows. Events a responder
// does not handle travel to its next responder; actions travel the same chain through tryToPerform until one
// responder handles them. Later layers add their messages as virtual members with neutral defaults. Thread: main.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // An explicitly set next responder, else the natural one (see naturalNextResponder).
    std::shared_ptr<Responder> nextResponder() const;
    void setNextResponder(std::weak_ptr<Responder> responder);
    bool hasExplicitNextResponder() const { return m_explicitNext != nullptr; }

    // Offers the action to this responder, then up the chain; true when one handled it.
    bool tryToPerform(Action action, Responder* sender);
    // This responder's own handling: true when handled. The base runs the standard key-binding actions through
    // their members below; subclasses handle their own actions and call the base for the rest.
    virtual bool performAction(Action action, Responder* sender);

    // Sent by a face change's propagation to every view, controller and bar controller it passes, several times to
    // a controller in one propagation: re-read the face and refresh colours; the default draws with no face.
    virtual void faceDidChange() {}

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Events: the defaults hand the event to the next responder.
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event); // sent to a tracking area's owner
    virtual void mouseExited(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void rightMouseDragged(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    virtual void flagsChanged(const Event& event);
    virtual void scrollWheel(const Event& event);
    virtual void swipe(const Event& event);
    virtual void magnify(const Event& event);
    virtual void smartMagnify(const Event& event); // a two-finger double tap

    // The standard key-binding actions; each answers whether it was handled, and none is by default.
    virtual bool cancelOperation(Responder* /*sender*/) { return false; }
    virtual bool moveLeft(Responder* /*sender*/) { return false; }
    virtual bool moveRight(Responder* /*sender*/) { return false; }
    virtual bool moveUp(Responder* /*sender*/) { return false; }
    virtual bool moveDown(Responder* /*sender*/) { return false; }
    virtual bool moveToBeginningOfDocument(Responder* /*sender*/) { return false; }
    virtual bool moveToEndOfDocument(Responder* /*sender*/) { return false; }
    virtual bool pageUp(Responder* /*sender*/) { return false; }
    virtual bool pageDown(Responder* /*sender*/) { return false; }
    virtual bool scrollPageUp(Responder* /*sender*/) { return false; }
    virtual bool scrollPageDown(Responder* /*sender*/) { return false; }
    virtual bool scrollToBeginningOfDocument(Responder* /*sender*/) { return false; }
    virtual bool scrollToEndOfDocument(Responder* /*sender*/) { return false; }
    virtual bool insertNewline(Responder* /*sender*/) { return false; }
    virtual bool insertTab(Responder* /*sender*/) { return false; }
    virtual bool insertBacktab(Responder* /*sender*/) { return false; }
    virtual bool deleteBackward(Responder* /*sender*/) { return false; }
    virtual bool deleteForward(Responder* /*sender*/) { return false; }
    virtual bool selectAll(Responder* /*sender*/) { return false; }

    // Going back in the column navigation: handed up the chain until a responder that overrides it; nothing at the
    // end of the chain.
    virtual void navigationBack(Responder* sender);
    // The responder that takes over a horizontal pan before the columns move (a row with a swipe action): the next
    // responder's answer, none at the end of the chain. The one that answers gets every later state of that pan.
    virtual std::shared_ptr<Responder> navigationPanHandlerFor(GestureRecognizer& pan);
    virtual void handleNavigationPan(GestureRecognizer& /*pan*/) {}
    // Sent up the chain of a new first responder, starting with its next responder.
    virtual void descendantDidBecomeFirstResponder(Responder& /*responder*/) {}

protected:
    Responder() = default;
    // A view: its controller when it is that controller's view, else its superview (the top view: its window); a
    // controller: its view's superview; a window: none.
    virtual std::shared_ptr<Responder> naturalNextResponder() const { return nullptr; }

private:
    // Rarely set, so kept out of line: views are many, and their hot fields should sit near the object's start.
    std::unique_ptr<std::weak_ptr<Responder>> m_explicitNext;
};

} // namespace tarvel::ui
