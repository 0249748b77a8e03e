#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreControl.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace tarvel::ui {
struct TrackingArea;
}

namespace tarvel::corekit {

class CoreLayer;

// The toolkit's push button and the base of every button: a one-line title (optionally led by a small tinted
// image) in per-state colours over a per-state background, the default, cancel and destructive roles with their
// keys, a drawing handler that replaces all of its own drawing, a hover highlight on a tracking area, and a
// right-click handler. Per-state values are keyed by the whole state word and fall back to the normal state only.
// Thread: main.
class CoreButton : public CoreControl, public roles::Button {
public:
    using DrawingHandler = std::function<void(CoreButton&, ui::GraphicsContext&, ui::Rect)>;

    static std::shared_ptr<CoreButton> create();
    CoreButton();

    virtual void setTitle(std::optional<std::string> title, unsigned state);
    virtual void setTitleColor(std::optional<ui::Color> color, unsigned state);
    virtual void setBackgroundColor(std::optional<ui::Color> color, unsigned state);
    std::optional<std::string> title(unsigned state) const;
    std::optional<ui::Color> titleColor(unsigned state) const;
    std::optional<ui::Color> backgroundColor(unsigned state) const;
    virtual ui::Color currentTitleColor() const;
    virtual std::optional<ui::Color> currentBackgroundColor() const;

    const fonts::FontRef& titleFont() const { return m_titleFont; }
    virtual void setTitleFont(fonts::FontRef font);
    const ui::ImageRef& prefix() const { return m_prefix; }
    void setPrefix(ui::ImageRef prefix);
    // Only the left and right insets narrow the title area.
    void setTitleEdgeInsets(double left, double right);

    bool isDefaultButton = false; // answers Return and keypad Enter
    bool isCancelButton = false;  // answers Escape
    bool isDestructive = false;
    void setDrawingHandler(DrawingHandler handler);
    const DrawingHandler& drawingHandler() const { return m_drawingHandler; }
    // Sets drawingHandlerIdentifier and the drawing handler of the icon the identifier names, if any: matched on
    // prefixes and suffixes only, so no identifier ever names a file. True when an icon was installed, except for
    // "template.browser", whose image may be missing.
    bool configureIcon(std::string_view identifier);
    // What an icon of that identifier does, in words, for a button that has neither a title nor a tool tip; empty
    // for an unknown icon.
    static std::string iconAccessibilityName(std::string_view identifier);
    // The icon the drawing handler draws; its prefix picks the hover highlight's shape.
    std::optional<std::string> drawingHandlerIdentifier;

    std::function<void(CoreButton&)> onTouchUpInsideHandler;                 // run by the "touchUpInside:" action
    std::function<void(CoreButton&, const ui::Event&)> onContextMenuHandler; // a single right click

    // The hover highlight: off unless shown; the layer is made on first use.
    virtual bool showsHoverState() const { return m_showsHoverState; }
    virtual void setShowsHoverState(bool shows);
    const std::shared_ptr<CoreLayer>& hoverLayer();
    std::function<void(CoreButton&, CoreLayer&)> configureHoverLayer;
    bool isHovering() const { return m_hovering; }
    virtual void updateHoverLayer();

    // The height a code-drawn icon may use: inside a bar view within a bar, the least of the bar's item height,
    // the frame's height and 40; otherwise the frame's height.
    double drawingHeight() const override;
    // Highlighted for 0.1 s (on the current clock); nothing while disabled.
    void flashHighlight();

    // The role keys: Return (36) and Enter (76) for a default button, Escape (53) for a cancel button, each with a
    // flash and touchUpInside. Answers whether the key was taken.
    virtual bool performKeyEquivalent(const ui::Event& event);
    bool cancelOperation(ui::Responder* sender) override;
    // Tab reaches an enabled button and Space or Return presses it; a click leaves the focus where it was.
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool takesFocusOnClick() const override { return false; }
    void keyDown(const ui::Event& event) override;
    std::string accessibilityLabel() const { return toolTip(); }
    bool accessibilityPerformPress() override; // even when disabled, as an assistive press is the user's own
    // Published as a button named by its title, else its tool tip (an icon button's label).
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::button; }
    std::string accessibilityName() const override;
    unsigned accessibilityStates() const override;

    void setEnabled(bool enabled) override;
    void setHighlighted(bool on) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void faceDidChange() override;
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void rightMouseDown(const ui::Event& event) override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void updateTrackingAreas() override;
    void viewDidMoveToWindow() override;

    static const ui::Action touchUpInsideAction; // "touchUpInside:"
    // "appearance.accent-color" as "#rrggbb", by default the desktop's accent blue #3584e4.
    static constexpr std::string_view kAccentColorKey = "appearance.accent-color";
    static ui::Color accentColor(); // the default button's background
    // What keyboard focus is drawn in: the desktop theme's focus colour, else the accent.
    static ui::Color focusColor();

private:
    bool isPointerInside() const;

    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, ui::Color> m_titleColors;
    std::map<unsigned, ui::Color> m_backgroundColors;
    fonts::FontRef m_titleFont;
    ui::ImageRef m_prefix;
    double m_titleInsetLeft = 0;
    double m_titleInsetRight = 0;
    DrawingHandler m_drawingHandler;
    bool m_showsHoverState = false;
    bool m_hovering = false;
    std::shared_ptr<CoreLayer> m_hoverLayer;
    std::shared_ptr<ui::TrackingArea> m_hoverTracking;
};

} // namespace tarvel::corekit
