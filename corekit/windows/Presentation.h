#pragma once

#include <memory>

namespace tarvel::ui {
class View;
class ViewController;
class Window;
} // namespace tarvel::ui

namespace tarvel::corekit {

class CorePanel;

// The ways every screen shows and closes other controllers. Thread: main.

// Over the presenter's window in an overlay, centred; animated, the card slides in from below.
void present(ui::ViewController& presenter, std::shared_ptr<ui::ViewController> controller, bool animated);
// Over the presenter's window in an overlay, as a sheet over the presenter and against the view.
void presentSheet(ui::ViewController& presenter, std::shared_ptr<ui::ViewController> controller,
                  std::shared_ptr<ui::View> from, bool animated);
// In a new panel on the host window's monitor, transient for it; answers the panel, shown and key.
std::shared_ptr<CorePanel> presentInPanel(std::shared_ptr<ui::ViewController> controller,
                                          const std::shared_ptr<ui::Window>& host);
// Closes the controller whichever way it was shown: its panel is hidden, or the presented controller it belongs
// to is dismissed by its presenter; anything else does nothing.
void dismissFromPresenter(ui::ViewController& controller);

} // namespace tarvel::corekit
