/*
 * Draws and runs a push button. Setters store values by state and ask for a redraw; draw() then
 * either hands everything to the drawing handler or paints the background, title and prefix image
 * for the current state. Keys, Escape and assistive presses all end in sendActions with
 * touchUpInside, and performAction runs the handler for the matching action. Hovering is kept in
 * m_hovering, which the tracking area's events and direct looks at the pointer update, and
 * updateHoverLayer turns it into the opacity of a separate layer. Buttons must be owned by a
 * shared_ptr, because several methods take a shared or weak reference to themselves.
 */
#include "corekit/controls/CoreButton.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/Shape.h"
#include "corekit/base/String.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/ThemeColors.h"

namespace tarvel::corekit {

namespace {

constexpr double kHoverStiffness = 500;
constexpr double kFlashSeconds = 0.1;
constexpr double kBarIconHeightLimit = 40;
constexpr std::uint16_t kKeypadEnter = 76;

// Tries the exact state word, then state 0, then gives nothing. State bits are not taken apart:
// with values for 0 and 1, state 3 gets the value of 0, not that of 1.
template <typename V> std::optional<V> lookUp(const std::map<unsigned, V>& values, unsigned state) {
    if (const auto found = values.find(state); found != values.end())
        return found->second;
    if (const auto normal = values.find(0); normal != values.end())
        return normal->second;
    return std::nullopt;
}

// An empty value removes the entry, so that state falls back to the normal one again. Removing
// state 0 takes the fallback away from the states without a value of their own.
template <typename V> void store(std::map<unsigned, V>& values, std::optional<V> value, unsigned state) {
    if (value)
        values.insert_or_assign(state, std::move(*value));
    else
        values.erase(state);
}

} // namespace

const ui::Action CoreButton::touchUpInsideAction{"touchUpInside:"};

ui::Color CoreButton::accentColor() {
    // GTK has no accent colour of its own to follow, so the user's choice is a setting; anything that is not
    // "#rrggbb" reads as the default.
    static const ui::Color standard = ui::Color::sRGB(0x35 / 255.0, 0x84 / 255.0, 0xe4 / 255.0);
    // Read on each call, so a changed setting shows at the next redraw. The length is checked
    // before the characters, which keeps the indexing below inside the string.
    const auto stored = platform::UserDefaults::standard()->string(kAccentColorKey);
    if (!stored || stored->size() != 7 || (*stored)[0] != '#')
        return standard;
    unsigned channels[3];
    for (int i = 0; i < 3; ++i) {
        const char* first = stored->data() + 1 + 2 * i;
        // Both digits must be used up: for "1g" parsing stops after one character without an
        // error, and only the check of the end catches it. In "#3584e4" the first pair is 0x35 =
        // 53, which gives a red of 53 / 255, about 0.21.
        const auto [end, error] = std::from_chars(first, first + 2, channels[i], 16);
        if (error != std::errc() || end != first + 2)
            return standard;
    }
    return ui::Color::sRGB(channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0);
}

ui::Color CoreButton::focusColor() {
    // The accent is worked out even when the theme has a focus colour, since value_or takes it as
    // an argument.
    return ui::themeFocusColor().value_or(accentColor());
}

std::shared_ptr<CoreButton> CoreButton::create() {
    return std::make_shared<CoreButton>();
}

CoreButton::CoreButton() : CoreControl(ui::Rect()) {
    // Resizing and a new backing scale redraw the title.
    layer()->setContentsGravity(ui::ContentsGravity::resize);
    // Without this a resized button would keep the picture drawn for its old bounds, stretched to
    // the new ones.
    layer()->setNeedsDisplayOnBoundsChange(true);
}

void CoreButton::setTitle(std::optional<std::string> title, unsigned forState) {
    // A redraw is asked for whichever state was set, because state 0 may also be showing as the
    // fallback of the current one. The two colour setters work the same way.
    store(m_titles, std::move(title), forState);
    setNeedsDisplay();
}

void CoreButton::setTitleColor(std::optional<ui::Color> color, unsigned forState) {
    store(m_titleColors, std::move(color), forState);
    setNeedsDisplay();
}

void CoreButton::setBackgroundColor(std::optional<ui::Color> color, unsigned forState) {
    store(m_backgroundColors, std::move(color), forState);
    setNeedsDisplay();
}

std::optional<std::string> CoreButton::title(unsigned forState) const {
    return lookUp(m_titles, forState);
}

std::optional<ui::Color> CoreButton::titleColor(unsigned forState) const {
    return lookUp(m_titleColors, forState);
}

std::optional<ui::Color> CoreButton::backgroundColor(unsigned forState) const {
    return lookUp(m_backgroundColors, forState);
}

// The default and destructive roles ignore the stored title colours and use white, slightly dimmed
// until the button is highlighted. Other buttons use the stored colour, or white if there is none.
ui::Color CoreButton::currentTitleColor() const {
    if (isDefaultButton || isDestructive)
        return isHighlighted() ? ui::Color::white() : ui::Color::white().withAlpha(0.9);
    return titleColor(state()).value_or(ui::Color::white());
}

// The destructive role wins when a button is also the default one. An empty result means that
// draw() fills nothing.
std::optional<ui::Color> CoreButton::currentBackgroundColor() const {
    const double alpha = isHighlighted() ? 1 : 0.85;
    if (isDestructive)
        return face()->errorColor().withAlpha(alpha);
    if (isDefaultButton)
        return accentColor().withAlpha(alpha);
    return backgroundColor(state());
}

// A title needs a font: while it is null, draw() paints neither the title nor the prefix.
void CoreButton::setTitleFont(fonts::FontRef font) {
    m_titleFont = std::move(font);
    setNeedsDisplay();
}

void CoreButton::setPrefix(ui::ImageRef prefix) {
    m_prefix = std::move(prefix);
    setNeedsDisplay();
}

void CoreButton::setTitleEdgeInsets(double left, double right) {
    m_titleInsetLeft = left;
    m_titleInsetRight = right;
    setNeedsDisplay();
}

void CoreButton::setDrawingHandler(DrawingHandler handler) {
    m_drawingHandler = std::move(handler);
    setNeedsDisplay();
}

double CoreButton::drawingHeight() const {
    const double height = frame().height();
    const auto parent = superview();
    // A missing superview ends here too, as casting a null pointer gives null. Only a direct child
    // of a bar view counts; a button nested deeper uses its frame's height.
    if (!std::dynamic_pointer_cast<roles::BarView>(parent))
        return height;
    const auto bar = std::dynamic_pointer_cast<roles::Bar>(parent->superview());
    if (!bar)
        return height;
    // For example, an item height of 28 in a frame 52 high gives 28, while an item height of 48 in
    // the same frame is cut to 40.
    return std::min({bar->itemHeight(), height, kBarIconHeightLimit});
}

void CoreButton::flashHighlight() {
    if (!isEnabled())
        return;
    setHighlighted(true);
    // The delayed block must not keep the button alive. If the button is gone when the time is up,
    // lock() gives null and nothing happens. The cast back is sound because the reference was
    // taken from this button.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    platform::MainQueue::asyncAfter(kFlashSeconds, [weak] {
        if (const auto button = std::static_pointer_cast<CoreButton>(weak.lock()))
            button->setHighlighted(false);
    });
}

bool CoreButton::performKeyEquivalent(const ui::Event& event) {
    if (event.type != ui::EventType::keyDown || !isEnabled())
        return false;
    // Each role answers only its own keys. Returning false leaves the event to the caller, which
    // is also what happens while the button is disabled.
    const bool confirms = isDefaultButton && (event.keyCode == ui::keyCode::returnKey || event.keyCode == kKeypadEnter);
    const bool cancels = isCancelButton && event.keyCode == ui::keyCode::escape;
    if (!confirms && !cancels)
        return false;
    // An action may drop the last outside reference to the button, for instance by closing its
    // dialog. This one keeps the object alive until the method returns.
    const auto self = shared_from_this();
    flashHighlight();
    sendActions(Event::touchUpInside);
    return true;
}

void CoreButton::keyDown(const ui::Event& event) {
    // Only these four modifiers turn the key away; other flag bits do not stop a press.
    constexpr std::uint64_t kCommandKeys =
        ui::modifierFlags::shift | ui::modifierFlags::control | ui::modifierFlags::option | ui::modifierFlags::command;
    // The character test also accepts a space that arrives with a different key code.
    const bool presses = event.keyCode == ui::keyCode::space || event.keyCode == ui::keyCode::returnKey ||
                         event.keyCode == kKeypadEnter || event.charactersIgnoringModifiers == U" ";
    if (!presses || (event.modifierFlags & kCommandKeys) != 0 || !isEnabled()) {
        // Whatever is not a plain press on an enabled button goes on to the base class, so
        // shortcuts with modifiers are not swallowed here.
        CoreControl::keyDown(event);
        return;
    }
    const auto self = shared_from_this();
    flashHighlight();
    sendActions(Event::touchUpInside);
}

// Does the cancel button's work without the flash that performKeyEquivalent gives. False means the
// request was not handled here.
bool CoreButton::cancelOperation(ui::Responder* /*sender*/) {
    if (!isCancelButton || !isEnabled())
        return false;
    sendActions(Event::touchUpInside);
    return true;
}

std::string CoreButton::accessibilityName() const {
    // Takes the normal state's title, so the name stays the same while the button is pressed or
    // disabled. An empty title counts as none and lets the given name, then the icon's
    // description, take over.
    if (auto t = title(0); t && !t->empty())
        return *t;
    if (auto given = View::accessibilityName(); !given.empty())
        return given;
    return drawingHandlerIdentifier ? iconAccessibilityName(*drawingHandlerIdentifier) : std::string();
}

unsigned CoreButton::accessibilityStates() const {
    return isEnabled() ? 0 : ui::AccessibilityState::disabled;
}

bool CoreButton::accessibilityPerformPress() {
    sendActions(Event::touchUpInside);
    return true;
}

bool CoreButton::performAction(ui::Action action, ui::Responder* sender) {
    if (action != touchUpInsideAction)
        return CoreControl::performAction(action, sender);
    // The action counts as handled even when no handler is set, so it is not offered to the base
    // class.
    if (onTouchUpInsideHandler)
        onTouchUpInsideHandler(*this);
    return true;
}

void CoreButton::faceDidChange() {
    setNeedsDisplay();
}

void CoreButton::setEnabled(bool enabled) {
    // The base class goes first, as isEnabled() below must already give the new value. The pointer
    // is looked up directly because it may be resting on the button, in which case no enter event
    // would follow.
    CoreControl::setEnabled(enabled);
    m_hovering = showsHoverState() && isEnabled() && window() && isPointerInside();
    updateHoverLayer();
}

void CoreButton::setHighlighted(bool on) {
    CoreControl::setHighlighted(on);
    // Keeps a press on a button without a hover highlight from creating the layer. The base call
    // comes first because updateHoverLayer reads the highlighted state.
    if (showsHoverState())
        updateHoverLayer();
}

void CoreButton::setShowsHoverState(bool shows) {
    if (m_showsHoverState == shows)
        return;
    m_showsHoverState = shows;
    // Rebuilding covers both directions: it installs a tracking area when hovering is turned on
    // and removes the old one when it is turned off.
    updateTrackingAreas();
}

const std::shared_ptr<CoreLayer>& CoreButton::hoverLayer() {
    if (!m_hoverLayer) {
        m_hoverLayer = std::make_shared<CoreLayer>();
        m_hoverLayer->setMasksToBounds(true);
        m_hoverLayer->setCornerRadius(5);
        // Starts invisible, so that creating the layer shows nothing until an animation raises its
        // opacity.
        m_hoverLayer->setOpacity(0);
        layer()->addSublayer(m_hoverLayer);
    }
    return m_hoverLayer;
}

void CoreButton::updateHoverLayer() {
    double target = 0;
    // Hovering gives half strength and pressing while hovering full strength. With the 10% colour
    // set in mouseEntered that comes to 5% and 10% of white or black. A highlight without
    // hovering, such as a key press, leaves the layer hidden.
    if (isEnabled() && m_hovering)
        target = isHighlighted() ? 1.0 : 0.5;
    anim::AnimatableViewAnimator animator(hoverLayer());
    animator.stiffness = kHoverStiffness;
    animator.setAlpha(target);
}

// Asks the window for the pointer's position, so it works between events. Without a window the
// answer is false.
bool CoreButton::isPointerInside() const {
    const auto host = window();
    if (!host)
        return false;
    return bounds().contains(convertPointFromView(host->mouseLocationOutsideOfEventStream(), nullptr));
}

void CoreButton::updateTrackingAreas() {
    // The old area goes before anything else, so at most one is installed, and none remains when
    // hovering is off. It is removed before the reset because the raw pointer is only good while
    // m_hoverTracking holds the area.
    if (m_hoverTracking) {
        removeTrackingArea(m_hoverTracking.get());
        m_hoverTracking.reset();
    }
    if (!showsHoverState())
        return;
    m_hovering = isPointerInside();
    auto area = std::make_shared<ui::TrackingArea>();
    // A copy of the bounds as they are now, so the area has to be rebuilt when the button changes
    // size.
    area->rect = bounds();
    area->options = ui::TrackingArea::mouseEnteredAndExited | ui::TrackingArea::activeAlways;
    // Tells the area that the pointer starts inside, so that its leaving counts as an exit
    // although no entry was seen.
    if (m_hovering)
        area->options |= ui::TrackingArea::assumeInside;
    // The button holds the area, so a strong reference back would keep both alive for good.
    area->owner = weak_from_this();
    m_hoverTracking = area;
    addTrackingArea(std::move(area));
    updateHoverLayer();
}

void CoreButton::viewDidMoveToWindow() {
    CoreControl::viewDidMoveToWindow();
    // Leaving a window also calls this method, and there is then no pointer position to ask for.
    if (window())
        updateTrackingAreas();
}

void CoreButton::mouseEntered(const ui::Event& /*event*/) {
    if (!showsHoverState())
        return;
    m_hovering = true;
    const std::string identifier = drawingHandlerIdentifier.value_or("");
    const bool close = identifier.starts_with("close.");
    const bool compactBack = identifier.starts_with("navback.compact");

    const auto currentFace = face();
    // Starts from the face's general background; a button inside a navigation bar or toolbar uses
    // that bar's colour instead. The choice is made anew at each entry.
    ui::Color behind = currentFace->background.color;
    if (const auto barView = std::dynamic_pointer_cast<ui::View>(enclosingBarView(*this))) {
        const auto bar = barView->superview();
        if (std::dynamic_pointer_cast<roles::NavigationBar>(bar))
            behind = currentFace->navigationBar.background.color;
        else if (std::dynamic_pointer_cast<roles::Toolbar>(bar))
            behind = currentFace->toolbar.background.color;
    }
    const auto& hover = hoverLayer();
    // A dark background gets a white tint and any other a black one, so the highlight stands out
    // on both.
    hover->setBackgroundColor(brightness(behind) < 0.5 ? ui::Color::white().withAlpha(0.1)
                                                       : ui::Color::black().withAlpha(0.1));

    const ui::Rect area = bounds();
    const double width = (close || compactBack) ? 28 : 34;
    const double height = 28;
    // Centres the highlight and rounds down to whole points. In a 40 by 40 button the usual 34 by
    // 28 shape lands at (3, 6).
    ui::Rect placed(std::floor(area.minX() + (area.width() - width) / 2),
                    std::floor(area.minY() + (area.height() - height) / 2), width, height);
    if (compactBack)
        placed = ui::Rect(placed.minX() + 2 + 2, placed.minY() + 2, width - 4, height - 4);
    else if (close)
        placed = ui::Rect(placed.minX() + 2, placed.minY() + 2, width - 4, height - 4);
    hover->setFrame(placed);
    // Half the height makes the 24 by 24 close shape a circle.
    hover->setCornerRadius(close ? placed.height() / 2 : 5);
    // Runs after the defaults, so it can replace colour, frame and corners. The opacity is still
    // set afterwards by updateHoverLayer.
    if (configureHoverLayer)
        configureHoverLayer(*this, *hover);
    updateHoverLayer();
}

void CoreButton::mouseExited(const ui::Event& /*event*/) {
    if (!showsHoverState())
        return;
    m_hovering = false;
    updateHoverLayer();
}

void CoreButton::rightMouseDown(const ui::Event& event) {
    // The base class or the menu handler may release the button, and its members are still read
    // after the base call.
    const auto self = shared_from_this();
    CoreControl::rightMouseDown(event);
    // Only a first click opens the menu; the second click of a double click carries a count of 2.
    if (isEnabled() && onContextMenuHandler && event.clickCount == 1)
        onContextMenuHandler(*this, event);
}

void CoreButton::draw(ui::GraphicsContext& context, ui::Rect dirtyRect) {
    const ui::Rect area = bounds();
    if (m_drawingHandler) {
        ui::Rect rect = area;
        const double barHeight = drawingHeight();
        // Keeps the full width and centres the lower height: bounds 52 high with a drawing height
        // of 40 leave 6 points above and below.
        if (barHeight < area.height())
            rect = ui::Rect(area.minX(), area.minY() + (area.height() - barHeight) / 2, area.width(), barHeight);
        m_drawingHandler(*this, context, rect);
        // The handler replaces all drawing, the background included.
        return;
    }
    if (const auto background = currentBackgroundColor()) {
        // Saving and restoring keeps this fill colour from reaching whatever is drawn next in the
        // same context.
        context.save();
        context.setFillColor(*background);
        context.fillRect(dirtyRect);
        context.restore();
    }
    const auto text = title(state());
    // Without a font or a title only the background appears; the prefix is placed by the title and
    // is skipped with it.
    if (!m_titleFont || !text)
        return;
    // The default and destructive roles use the bold system font and take only the size from the
    // button's own font.
    const fonts::FontRef font = (isDefaultButton || isDestructive)
                                    ? fonts::systemFont(m_titleFont->pointSize(), ui::FontWeight::bold, false)
                                    : m_titleFont;
    ui::Rect titleArea(area.minX() + m_titleInsetLeft, area.minY(), area.width() - m_titleInsetLeft - m_titleInsetRight,
                       area.height());
    if (m_prefix)
        titleArea.origin.x += std::floor(m_prefix->size().width / 2);
    const ui::Rect textRect = stackedTextRect({font}, std::nullopt, titleArea);
    const auto alignment =
        contentHorizontalAlignment == ContentHorizontalAlignment::left ? TextAlignment::left : TextAlignment::center;
    const ui::Color color = currentTitleColor();
    // The title must be drawn before the prefix, because the image's right edge is set where the
    // drawn text begins.
    const ui::Rect used = String::draw(*text, textRect, *font, color, 1, std::nullopt, alignment);
    if (m_prefix) {
        const ui::Size size = m_prefix->size();
        const ui::Rect imageRect(used.minX() - size.width, std::floor((area.height() - size.height) / 2), size.width,
                                 size.height);
        drawImage(*m_prefix, imageRect, ImageAlignment::leading, ImageAlignment::leading, color);
    }
}

} // namespace tarvel::corekit
