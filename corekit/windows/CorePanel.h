#pragma once

#include <memory>
#include <optional>

#include "corekit/windows/CoreWindow.h"

namespace tarvel::corekit {

// A window of its own for a controller (preferences, an account's settings), transient for the window it was
// shown on. Closing only hides it, so it stays alive with its controller and can be shown again. Thread: main.
class CorePanel final : public CoreWindow {
public:
    static constexpr ui::Size kDefaultSize{480, 640};

    static std::shared_ptr<CorePanel> create(ui::Rect contentRect, unsigned styleMask);
    CorePanel(ui::Rect contentRect, unsigned styleMask);

    bool isResizable() const { return (styleMask() & StyleMask::resizable) != 0; }
    void setResizable(bool resizable); // the resizable bit alone
    bool canBecomeMainWindow() const override;
    void setCanBecomeMainWindow(bool can) { m_canBecomeMain = can; }
    bool canBecomeKeyWindow() const override;
    void setCanBecomeKeyWindow(bool can) { m_canBecomeKey = can; }
    // Hidden, not destroyed.
    void close();
    // Escape that nothing in the panel took closes it.
    bool cancelOperation(ui::Responder* sender) override;
    bool isVisible() const;

    // The size of a panel for the controller: its preferred size, at most the work area's height when one is
    // known (its view takes that size, and the preferred size is spent), else kDefaultSize.
    static ui::Size contentSizeFor(ui::ViewController& controller, std::optional<double> workAreaHeight);
    // The height of the work area of the monitor the window is on; none while it is not on one.
    static std::optional<double> workAreaHeight(const ui::Window& window);

private:
    bool m_canBecomeMain = true;
    bool m_canBecomeKey = true;
};

} // namespace tarvel::corekit
