#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/Window.h"

namespace tarvel::corekit {

namespace roles {
class TextField;
}

// Posted after every accepted focus change with the new first responder (a ui::Responder) as object, and while
// focus requests are queued with the responder about to be focused.
inline constexpr std::string_view kFirstResponderDidChange = "CoreWindow.FirstResponderDidChange";

// The base of the toolkit's windows: frames on the pixel grid, and focus reports. A focus change tells the text
// field whose editor lost the focus and the one whose editor gained it, on the next main-loop turn (so a field
// that took the focus sees the window settled), and posts kFirstResponderDidChange at once. Thread: main.
class CoreWindowBase : public ui::Window {
public:
    CoreWindowBase(ui::Rect contentRect, unsigned styleMask);

    // Aligned to the pixels of the window's scale before it is applied; the animatable frame writes through here.
    void setFrame(ui::Rect frame) override;
    // The focus change with its reports; a refusal reports nothing.
    bool makeFirstResponder(const std::shared_ptr<ui::Responder>& responder) override;

protected:
    // The focus change itself with its reports, which subclasses reach past their own rules.
    bool makeFirstResponderReporting(const std::shared_ptr<ui::Responder>& responder);

private:
    std::shared_ptr<roles::TextField> m_didResignTextField; // reported once, then cleared
    std::shared_ptr<roles::TextField> m_didFocusTextField;
};

} // namespace tarvel::corekit
