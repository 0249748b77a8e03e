#pragma once

#include <memory>

#include "corekit/base/CoreKitView.h"
#include "corekit/windows/CoreWindow.h"

namespace tarvel::corekit {

// One of the window's own title-bar buttons: a drawn circle with its symbol that closes, minimises or maximises
// its window on a click released inside it. A disabled button ignores clicks. Thread: main.
class CoreWindow::Button final : public CoreKitView {
public:
    enum class Kind { close, miniaturize, zoom };
    static constexpr double kDiameter = 14;

    static std::shared_ptr<Button> create(Kind kind, ui::Rect frame);
    Button(Kind kind, ui::Rect frame);

    Kind kind() const { return m_kind; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void faceDidChange() override { setNeedsDisplay(); } // the symbol is drawn in the face's title colour
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void mouseDragged(const ui::Event& /*event*/) override {}

private:
    Kind m_kind;
    bool m_enabled = true;
    bool m_pressed = false;
};

} // namespace tarvel::corekit
