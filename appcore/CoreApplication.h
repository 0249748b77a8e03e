#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Event.h"

namespace tarvel::ui {
class Window;
} // namespace tarvel::ui

namespace tarvel::app {

// The image viewer's panel window: it takes pinch and double-tap zooms over it even while another window is key
// (becoming key first), and the pointer moves and key presses aimed at it, before the menus see them.
class ImageViewerPanelTarget {
public:
    virtual ~ImageViewerPanelTarget() = default;
};

// The application object's base: looks at every event before its window gets it and takes the few the shell
// reroutes; hands the About command to the shell. The host calls sendEvent from a capture-phase controller on every
// window. Thread: main.
class CoreApplication {
public:
    class Background; // appcore/CoreApplication_Background.h
    using AboutHandler = std::function<void()>;

    virtual ~CoreApplication() = default;

    // Tried in order: a key-down while the key window's first responder records a shortcut goes to that responder;
    // a magnify or smart magnify over the image viewer's panel makes the panel key and goes to its sendEvent; a
    // pointer move or key-down for the panel goes to its mouseMoved or keyDown. True when the event was taken here;
    // false lets it go on to its window as usual.
    virtual bool sendEvent(const ui::Event& event, const std::shared_ptr<ui::Window>& window);

    // The shell shows its about screen; without a handler the command does nothing.
    void setAboutHandler(AboutHandler handler) { m_aboutHandler = std::move(handler); }
    void orderFrontStandardAboutPanel();

private:
    AboutHandler m_aboutHandler;
};

} // namespace tarvel::app
