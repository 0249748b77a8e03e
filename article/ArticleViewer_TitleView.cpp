/*
 * Measures, places and draws the block of date, title and source above an article, and turns
 * pointer input on it into hover, press and link opening. layout() asks contentSize() for the
 * text's extent and derives the tap and plate rectangles from it; drawIn(), called back by the
 * content view, later fills exactly those rectangles, so both must use the same fonts, gaps and
 * line height. Pointer input arrives through the view's own event methods or a transparent GTK
 * widget that calls the same methods, and ends in setState(), which redraws and updates the link
 * bubble. layout() must run before hit tests or drawing mean anything.
 */
#include "article/ArticleViewer_TitleView.h"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>

#include "article/ArticleContent.h"
#include "article/ArticleLayout.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "corekit/controls/CoreButton.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/EventTranslation.h"
#include "platform/ui/gtk/HostedView.h"
#include "store/Settings.h"

namespace tarvel {

namespace {

using State = ArticleViewer::TitleView::State;

// Text of nothing but whitespace counts as absent, so a title of " " is treated like an empty one
// by measuring, drawing and clicking alike.
bool titleIsBlank(std::string_view text) {
    return platform::TextScanner::trimmingWhitespace(text).empty();
}

bool titleBoolSetting(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

double titleArticleFontSize() {
    return Settings::articleFontSize(corekit::fonts::preferredFont("title3")->pointSize());
}

std::string articleFamily() {
    return platform::UserDefaults::standard()
        ->string(Settings::rawValue(Settings::Key::articleFont))
        .value_or("Default");
}

// The system font setting wins over the chosen article family. The content flag matters only on
// that path; the family lookup does not receive it.
std::shared_ptr<const ui::Font> titleFontFor(bool content, double size, double weight) {
    if (titleBoolSetting(Settings::Key::articleTitleUsesSystemFont))
        return corekit::fonts::cachedSystemFont(size, weight, content);
    return corekit::fonts::font(articleFamily(), size, weight);
}

// The small lines follow the article family only in a sans-serif design; a serif family keeps them in the system
// face, where they read as labels rather than text.
bool familyIsSansClass() {
    const auto resolved = corekit::fonts::resolvedFamily(articleFamily());
    // The system families are settled by name first: plain and rounded pass, serif fails. Only
    // another family is put to isSansClassFamily.
    return resolved == corekit::fonts::kSystemFamily || resolved == corekit::fonts::kSystemRoundedFamily ||
           (resolved != corekit::fonts::kSystemSerifFamily && isSansClassFamily(resolved));
}

// Returns a reference into the link passed in, so the result is good only as long as that link
// lives; the colour methods copy it at once.
const ui::Color& forState(const corekit::CoreFace::Link& link, State state) {
    switch (state) {
    case State::none:
        return link.normal;
    case State::highlighted:
        return link.hover;
    case State::selected:
        return link.active;
    }
    // Reached only by a value outside the enumeration.
    return link.normal;
}

// The gap under the date line is half the title's descent, rounded up. The absolute value makes
// the sign of the descender irrelevant: -5 gives 2.5, so 3.
double dateSpacing(const ui::Font& title) {
    return std::ceil(std::abs(title.descender()) * 0.5);
}

// The gap above the source line is half the space between the title's ascender and its capitals,
// rounded down: ascender 24 and cap height 17 give 3.5, so 3.
double sourceSpacing(const ui::Font& title) {
    return std::floor((title.ascender() - title.capHeight()) * 0.5);
}

// Given to both the measuring and the drawing of the title; a different value in one place would
// make the text outgrow its rectangle or leave a gap.
constexpr double kTitleLineHeight = 1.1;

} // namespace

// Does the set-up that the constructor cannot: installPointerArea() calls shared_from_this(),
// which works only once a shared_ptr owns the view. The constructor is private, hence new instead
// of make_shared.
std::shared_ptr<ArticleViewer::TitleView>
ArticleViewer::TitleView::create(const std::shared_ptr<ArticleViewer>& viewer) {
    auto view = std::shared_ptr<TitleView>(new TitleView());
    view->m_articleViewer = viewer;
    view->addSubview(view->m_contentView);
    viewer->scrollView()->addSubview(view);
    view->setWantsLayer(true);
    // A page change hangs the old page's picture in this layer, and that picture reaches far
    // beyond the title's frame; masking would cut it off. The layer exists only after
    // setWantsLayer(true).
    view->layer()->setMasksToBounds(false);
    view->m_contentView->setOpaque(true);
    view->setOpaque(false);
    view->setBackground(ui::Color::clear());
    // Native widgets exist only where GTK runs (not in headless tests); the page's joined the tree first, so in a
    // window this one lies above it.
    if (gtk_is_initialized())
        view->installPointerArea();
    return view;
}

ArticleViewer::TitleView::TitleView() : CoreBackgroundView(ui::Rect{}), m_contentView(std::make_shared<ContentView>()) {
    m_contentView->setWantsLayer(true);
}

// Notifies even when the state stays the same, because stateDidChange() also calls off a pending
// hover reset.
void ArticleViewer::TitleView::setState(State state) {
    const State old = m_state;
    m_state = state;
    stateDidChange(old);
}

void ArticleViewer::TitleView::setIsAnimating(bool animating) {
    if (m_isAnimating == animating)
        return;
    m_isAnimating = animating;
    setFrame(frame());
}

// Colours.

ui::Color ArticleViewer::TitleView::dateColor() const {
    return forState(face()->content.head.text, m_state);
}

ui::Color ArticleViewer::TitleView::titleColor() const {
    return forState(face()->content.head.title, m_state);
}

ui::Color ArticleViewer::TitleView::sourceColor() const {
    if (!titleBoolSetting(Settings::Key::articleUsesColor))
        return forState(face()->content.head.text, m_state);
    const auto accent = corekit::CoreButton::accentColor();
    switch (m_state) {
    case State::none:
        return accent.withAlpha(0.9);
    case State::highlighted:
        return accent;
    // A selected block has the accent itself as its plate, so the source line leaves the accent
    // and takes the face's active text colour to stay readable.
    case State::selected:
        break;
    }
    return face()->content.head.text.active;
}

ui::Color ArticleViewer::TitleView::fillColor() const {
    if (!titleBoolSetting(Settings::Key::articleUsesColor))
        return forState(face()->content.head.background, m_state);
    const auto accent = corekit::CoreButton::accentColor();
    switch (m_state) {
    // At rest the plate keeps the face's normal background even with colour on; the accent shows
    // as a 5% tint on hover and in full while pressed.
    case State::none:
        break;
    case State::highlighted:
        return accent.withAlpha(0.05);
    case State::selected:
        return accent;
    }
    return face()->content.head.background.normal;
}

// Texts and fonts.

std::string ArticleViewer::TitleView::dateText() const {
    const auto owner = viewer();
    if (!owner || owner->isTweet())
        return {};
    const auto& record = owner->titleContent();
    if (!record)
        return {};
    const auto found = record->find(ArticleContent::Key::date);
    return found == record->end() ? std::string()
                                  : corekit::transformed(found->second, corekit::TextTransform::uppercase);
}

// Measuring and drawing both take the title from here, so capitals, which are wider and may wrap
// sooner, are also the text that is measured.
std::string ArticleViewer::TitleView::titleText() const {
    const auto owner = viewer();
    if (!owner)
        return {};
    const bool uppercased = platform::UserDefaults::standard()->boolValue(corekit::kArticleTitleUppercasedKey);
    return uppercased ? corekit::transformed(owner->title(), corekit::TextTransform::uppercase) : owner->title();
}

std::string ArticleViewer::TitleView::sourceText() const {
    const auto owner = viewer();
    return owner ? corekit::transformed(owner->subtitle(), corekit::TextTransform::uppercase) : std::string();
}

bool ArticleViewer::TitleView::isEmpty() const {
    return titleIsBlank(titleText()) && titleIsBlank(sourceText()) && titleIsBlank(dateText());
}

std::shared_ptr<const ui::Font> ArticleViewer::TitleView::titleFont() const {
    const double size = titleArticleFontSize() * Settings::articleTitleFontSizeMultiple();
    const double weight = corekit::String::Traits::stored(*platform::UserDefaults::standard()).weight;
    return titleFontFor(true, size, weight);
}

// The small lines are 0.7 of the article size, rounded down and never under 9 points: 18 gives
// 12.6, so 12, while 12 gives 8 and is raised to 9. The source line uses this font as well.
std::shared_ptr<const ui::Font> ArticleViewer::TitleView::dateFont() const {
    const double size = std::max(std::floor(titleArticleFontSize() * 0.7), 9.0);
    if (familyIsSansClass())
        return titleFontFor(false, size, ui::FontWeight::medium);
    return corekit::fonts::cachedSystemFont(size, ui::FontWeight::medium, false);
}

// Height of the text stack at the column width, without insets or padding. It must add up the same
// pieces that drawIn() places: date and its gap, title, then gap and source. With no viewer or
// only blank texts the size is zero, which layout() takes as nothing to show.
ui::Size ArticleViewer::TitleView::contentSize() const {
    const auto owner = viewer();
    if (!owner)
        return {};
    const std::string title = titleText();
    const std::string source = sourceText();
    const std::string date = dateText();
    if (titleIsBlank(title) && titleIsBlank(source) && titleIsBlank(date))
        return {};
    // Before the first layout the column is not known yet; the bounds stand in.
    const double width = owner->contentWidth() > 0 ? owner->contentWidth() : owner->bounds().width();
    const auto font = titleFont();
    double height = 0;
    if (!titleIsBlank(date))
        height += corekit::String::height(date, *dateFont(), width) + dateSpacing(*font);
    height += corekit::String::height(title, *font, width, kTitleLineHeight);
    if (!titleIsBlank(source))
        height += sourceSpacing(*font) + corekit::String::height(source, *sourceFont(), width);
    return ui::Size{width, height};
}

// Layout.

void ArticleViewer::TitleView::layout(double width) {
    const ui::Size content = contentSize();
    // The zero frame also switches user interaction off, through setFrame().
    if (!viewer() || content.height <= 0) {
        setFrame(ui::Rect{});
        m_contentView->setFrame(ui::Rect{});
        if (m_pointerArea)
            m_pointerArea->setFrame(ui::Rect{});
        return;
    }
    const double points = titleFont()->pointSize();
    m_paddingTop = std::min(std::floor(points), 45.0);
    m_paddingBottom = 0;
    const double inset = std::max(std::floor(points * 0.5), m_minTextInset);
    m_textInset = TextInset{.horizontal = inset, .vertical = inset};
    const double tapWidth = content.width + 2 * m_textInset.horizontal;
    const double tapHeight = content.height + 2 * m_textInset.vertical;
    const double x = std::floor((width - tapWidth) * 0.5);
    m_tapRect = ui::Rect{x, m_paddingTop, tapWidth, tapHeight};
    m_backgroundRect = m_tapRect;
    // A text stack wider than the block: the plate stays inside it, clear of the edges.
    if (m_tapRect.minX() <= 0) {
        // With a width of 600 and a tap width of 620, x is -10 and shrink 20, so the plate runs
        // from 10 to 590. The same amount comes off top and bottom. The tap area keeps its full
        // size.
        const double shrink = 10 - x;
        m_backgroundRect = m_tapRect.insetBy(shrink, shrink);
    }
    const ui::Rect frame{0, 0, width, m_paddingTop + tapHeight + m_paddingBottom};
    setFrame(frame);
    m_contentView->setFrame(frame);
    // The native widget covers only the tap area, so the page still gets the pointer beside it and
    // in the padding above.
    if (m_pointerArea)
        m_pointerArea->setFrame(m_tapRect);
}

// The block is pinned to the top: whatever y a caller passes is replaced by 0. A frame without
// height takes no input.
void ArticleViewer::TitleView::setFrame(ui::Rect newFrame) {
    newFrame.origin.y = 0;
    CoreBackgroundView::setFrame(newFrame);
    setIsUserInteractionEnabled(newFrame.height() > 0);
}

void ArticleViewer::TitleView::setNeedsDisplay() {
    // The text is painted by the content view, so that is the view to invalidate.
    m_contentView->setNeedsDisplay();
}

// Drawing.

void ArticleViewer::TitleView::ContentView::draw(ui::GraphicsContext& /*context*/, ui::Rect /*dirtyRect*/) {
    // Outside a title block the cast gives null and nothing is drawn.
    if (auto block = std::dynamic_pointer_cast<TitleView>(superview()))
        block->drawIn(*this);
}

void ArticleViewer::TitleView::drawIn(ContentView& view) {
    const std::string title = titleText();
    // The title decides whether anything is painted: with a date or source alone the block stays
    // undrawn and takes no input until a draw with a title switches it on again.
    if (titleIsBlank(title)) {
        setIsUserInteractionEnabled(false);
        return;
    }
    setIsUserInteractionEnabled(true);
    auto* context = ui::GraphicsContext::current();
    if (!context)
        return;
    const auto viewFace = face();
    // An opaque view has to cover its whole area itself, so the toolbar colour goes down first and
    // the optional overlay on top of it. A view that is not opaque gets only plate and text, and
    // what lies behind shows through.
    if (view.isOpaque()) {
        context->setFillColor(viewFace->toolbar.background.color);
        context->fillRect(view.bounds());
        if (viewFace->toolbar.background.overlay) {
            context->setFillColor(*viewFace->toolbar.background.overlay);
            context->fillRect(view.bounds());
        }
    }
    ui::Path plate;
    plate.addRoundedRect(m_backgroundRect, 5, 5);
    context->setFillColor(fillColor());
    context->fillPath(plate);

    // Undoes the insets added by layout(), which gives back the measured size: 640 by 120 with
    // insets of 20 becomes 600 by 80.
    ui::Rect text = m_tapRect.insetBy(m_textInset.horizontal, m_textInset.vertical);
    auto alignment = static_cast<corekit::TextAlignment>(
        platform::UserDefaults::standard()->integer(corekit::kArticleTitleAlignmentKey));
    // Left stands for the natural side: the title's language decides it, and the date and source
    // lines follow the title's result instead of their own text.
    if (alignment == corekit::TextAlignment::left)
        alignment = corekit::String::languageDirection(title);
    const auto font = titleFont();
    const std::string date = dateText();
    if (!titleIsBlank(date)) {
        const auto drawn = corekit::String::draw(date, text, *dateFont(), dateColor(), std::nullopt, std::nullopt,
                                                 alignment, corekit::String::Truncation::end);
        // Moves on by the height really drawn. A date of 14 with a gap of 3 lowers the text by 17
        // and leaves 63 of 80; the clamp keeps the rest from going negative when space runs out.
        const double down = drawn.height() + dateSpacing(*font);
        text = ui::Rect{text.minX(), text.minY() + down, text.width(), std::max(text.height() - down, 0.0)};
    }
    const auto drawnTitle =
        corekit::String::draw(title, text, *font, titleColor(), std::nullopt, kTitleLineHeight, alignment);
    const double sourceTop = text.minY() + drawnTitle.height() + sourceSpacing(*font);
    const ui::Rect source{text.minX(), sourceTop, text.width(), std::max(text.maxY() - sourceTop, 0.0)};
    corekit::String::draw(sourceText(), source, *sourceFont(), sourceColor(), std::nullopt, std::nullopt, alignment);
}

void ArticleViewer::TitleView::updateAppearance() {
    const auto background = face()->background;
    // Only a dark background with a material leaves the content view see-through; drawIn() reads
    // this flag, so it is set before the redraw is requested.
    m_contentView->setOpaque(!background.material || corekit::brightness(background.color) >= 0.5);
    // An empty block has no width of its own: it takes the viewer's, as it does whenever it shows.
    const auto owner = viewer();
    layout(frame().width() > 0 || !owner ? frame().width() : owner->frame().width());
    setNeedsDisplay();
}

void ArticleViewer::TitleView::faceDidChange() {
    CoreBackgroundView::faceDidChange();
    updateAppearance();
}

// The pointer.

void ArticleViewer::TitleView::stateDidChange(State old) {
    // Any state set in the meantime outdates a waiting reset; with the flag down, resetState()
    // does nothing when its timer fires.
    m_shouldReset = false;
    if (old != m_state)
        setNeedsDisplay();
    const auto owner = viewer();
    if (!owner)
        return;
    const auto& webView = owner->wkWebView();
    // The bubble follows only the step into or out of none. Going between highlighted and
    // selected, as in a click, leaves it untouched.
    if (old == State::none && m_state != State::none) {
        if (const auto address = owner->link())
            webView->setHoverUrl(*address, false);
    } else if (old != State::none && m_state == State::none) {
        webView->setHoverUrl(std::nullopt, true);
    }
}

void ArticleViewer::TitleView::resetState() {
    if (!m_shouldReset)
        return;
    m_shouldReset = false;
    setState(State::none);
}

void ArticleViewer::TitleView::mouseDown(const ui::Event& event) {
    // A block with no title (a date or source line alone) opens nothing.
    if (titleIsBlank(titleText()))
        return CoreBackgroundView::mouseDown(event);
    // A null view stands for window coordinates, which is how events carry their location; the tap
    // area is in the block's own.
    if (m_tapRect.contains(convertPointFromView(event.locationInWindow, nullptr)))
        setState(State::selected);
    CoreBackgroundView::mouseDown(event);
}

void ArticleViewer::TitleView::mouseUp(const ui::Event& event) {
    if (titleIsBlank(titleText())) {
        setState(State::none);
        return CoreBackgroundView::mouseUp(event);
    }
    // The link opens on release and only inside the tap area, so a press can be abandoned by
    // dragging away. Afterwards trackPointer() takes the block from selected back to highlighted,
    // as the pointer is still over it.
    if (m_tapRect.contains(convertPointFromView(event.locationInWindow, nullptr))) {
        if (auto owner = viewer())
            owner->openLink();
        trackPointer(event, false);
    } else {
        setState(State::none);
    }
    CoreBackgroundView::mouseUp(event);
}

// Sets hover from the event's position. The genuine flag says whether the event is a real move to
// pass on to the base class; mouseUp() gives false because it forwards its event itself. During a
// pending reset nothing changes, so the delayed fade is not cut short.
void ArticleViewer::TitleView::trackPointer(const ui::Event& event, bool genuine) {
    if (m_shouldReset)
        return;
    // The test follows the block while an animation displaces its layer.
    const double displaced = layer() ? layer()->frame().minY() - frame().minY() : 0;
    const ui::Point point = convertPointFromView(event.locationInWindow, nullptr);
    setState(m_tapRect.offsetBy(0, displaced).contains(point) ? State::highlighted : State::none);
    if (genuine)
        CoreBackgroundView::mouseMoved(event);
}

void ArticleViewer::TitleView::mouseMoved(const ui::Event& event) {
    trackPointer(event, event.type == ui::EventType::mouseMoved);
}

void ArticleViewer::TitleView::mouseExited(const ui::Event& event) {
    if (m_shouldReset)
        return;
    setState(State::none);
    CoreBackgroundView::mouseExited(event);
}

// In a window the page is a native widget, which GTK picks before anything the host draws over it: a transparent
// native widget over the tap area takes the pointer there and hands it to the block, and its wheel to the page's
// scroll view. It is nothing to a screen reader, which would read out its type.
void ArticleViewer::TitleView::installPointerArea() {
    // The role is given at construction because GTK does not allow it to change once set. A
    // drawing area without a draw function paints nothing, so the block below stays visible.
    GtkWidget* widget =
        GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_set_focusable(widget, FALSE);
    m_pointerArea = ui::HostedView::create(widget);
    m_pointerArea->setTakesKeys(false);
    addSubview(m_pointerArea);
    // Every handler gets this one heap-held weak pointer as its data. The widget owns it and
    // deletes it with itself; a strong pointer would form a cycle, since the view holds the widget
    // through m_pointerArea.
    auto* weak = new std::weak_ptr<TitleView>(std::static_pointer_cast<TitleView>(shared_from_this()));
    g_object_set_data_full(G_OBJECT(widget), "tarvel-title-view", weak,
                           [](gpointer data) { delete static_cast<std::weak_ptr<TitleView>*>(data); });
    using Handler = void (*)(TitleView&, const ui::Event&);
    struct Pointer {
        // An event at a point of the pointer area, in window coordinates as every event carries them.
        static void send(gpointer data, ui::EventType type, double x, double y, Handler handler) {
            auto view = static_cast<std::weak_ptr<TitleView>*>(data)->lock();
            if (!view)
                return;
            ui::Event event;
            event.type = type;
            event.clickCount = 1;
            // GTK reports points relative to the widget, while the view's mouse methods expect
            // window coordinates and convert back themselves.
            event.locationInWindow = view->m_pointerArea->convertPointToView(ui::Point{x, y}, nullptr);
            handler(*view, event);
        }
    };
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast; this
    // works only without captures, so the view comes in through data.
    const auto moved = +[](GtkEventControllerMotion*, double x, double y, gpointer data) {
        Pointer::send(data, ui::EventType::mouseMoved, x, y, [](TitleView& v, const ui::Event& e) { v.mouseMoved(e); });
    };
    const auto left = +[](GtkEventControllerMotion*, gpointer data) {
        // GTK gives no position on leaving. The point is a filler just outside the widget, and
        // mouseExited() does not test it.
        Pointer::send(data, ui::EventType::mouseExited, -1, -1,
                      [](TitleView& v, const ui::Event& e) { v.mouseExited(e); });
    };
    const auto pressed = +[](GtkGestureClick*, int, double x, double y, gpointer data) {
        Pointer::send(data, ui::EventType::leftMouseDown, x, y,
                      [](TitleView& v, const ui::Event& e) { v.mouseDown(e); });
    };
    const auto released = +[](GtkGestureClick*, int, double x, double y, gpointer data) {
        Pointer::send(data, ui::EventType::leftMouseUp, x, y, [](TitleView& v, const ui::Event& e) { v.mouseUp(e); });
    };
    // The result tells GTK whether the scroll was consumed; FALSE, also given when the view or
    // viewer is gone, lets it travel on.
    const auto scrolled = +[](GtkEventControllerScroll* controller, double dx, double dy, gpointer data) -> gboolean {
        auto view = static_cast<std::weak_ptr<TitleView>*>(data)->lock();
        auto owner = view ? view->viewer() : nullptr;
        if (!owner)
            return FALSE;
        ui::ScrollData scroll{.dx = dx, .dy = dy};
        // Surface units are pixel distances, as from a touchpad; otherwise the deltas count wheel
        // steps.
        scroll.precise = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
        // There may be no current event, in which case modifiers and time are passed as 0.
        GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
        ui::PointerData pointer{.gdkState = current ? static_cast<unsigned>(gdk_event_get_modifier_state(current)) : 0u,
                                .timeMs = current ? gdk_event_get_time(current) : 0u};
        return owner->wkWebView()->handleScrollWheel(ui::scrollEvent(scroll, pointer));
    };
    GtkEventController* motion = gtk_event_controller_motion_new();
    // Enter has the same signature as motion, so one handler serves both and the block lights up
    // on arrival without waiting for a further move.
    g_signal_connect(motion, "enter", G_CALLBACK(moved), weak);
    g_signal_connect(motion, "motion", G_CALLBACK(moved), weak);
    g_signal_connect(motion, "leave", G_CALLBACK(left), weak);
    // The widget takes over the controller's reference, so none of the three controllers is
    // released here.
    gtk_widget_add_controller(widget, motion);
    GtkGesture* click = gtk_gesture_click_new();
    // Other buttons produce no press or release here and so cannot open the link.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    g_signal_connect(click, "pressed", G_CALLBACK(pressed), weak);
    g_signal_connect(click, "released", G_CALLBACK(released), weak);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
    GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES);
    g_signal_connect(wheel, "scroll", G_CALLBACK(scrolled), weak);
    gtk_widget_add_controller(widget, wheel);
}

void ArticleViewer::TitleView::updateTrackingAreas() {
    CoreBackgroundView::updateTrackingAreas();
    updateTapTrackingArea();
}

// Replaces the tracking area with one for the current tap rectangle and brings the hover state in
// line with where the pointer is now, since the block can move under a pointer that sends no
// events.
void ArticleViewer::TitleView::updateTapTrackingArea() {
    // A pending reset keeps the present area and state; another pass would find the pointer
    // outside again and queue a second timer.
    if (m_shouldReset)
        return;
    // The old area goes first, so that at most one is registered and a hidden or windowless block
    // is left with none.
    if (m_tapTrackingArea) {
        removeTrackingArea(m_tapTrackingArea.get());
        m_tapTrackingArea.reset();
    }
    if (isHiddenOrHasHiddenAncestor()) {
        setState(State::none);
        return;
    }
    const auto shown = window();
    if (!shown)
        return;
    unsigned options =
        ui::TrackingArea::mouseEnteredAndExited | ui::TrackingArea::mouseMoved | ui::TrackingArea::activeAlways;
    const ui::Point pointer = convertPointFromView(shown->mouseLocationOutsideOfEventStream(), nullptr);
    if (m_tapRect.contains(pointer)) {
        if (m_state == State::none)
            setState(State::highlighted);
        // The pointer is already within the rectangle, so the area starts out as entered.
        options |= ui::TrackingArea::assumeInside;
    } else if (m_state != State::none) {
        // The block has left the pointer. Until the timer fires, this flag makes moves, exits and
        // further updates of the area return early, so the highlight lasts the full delay unless a
        // new state is set.
        m_shouldReset = true;
        std::weak_ptr<TitleView> weak = std::static_pointer_cast<TitleView>(shared_from_this());
        // The timer holds the view weakly: a block destroyed within the delay is not kept alive
        // for it.
        platform::MainQueue::asyncAfter(kResetDelay, [weak] {
            if (auto view = weak.lock())
                view->resetState();
        });
    }
    auto area = std::make_shared<ui::TrackingArea>();
    area->rect = m_tapRect;
    area->options = options;
    // The view keeps the area, so the area refers back weakly to avoid a cycle.
    area->owner = weak_from_this();
    m_tapTrackingArea = area;
    addTrackingArea(std::move(area));
}

} // namespace tarvel
