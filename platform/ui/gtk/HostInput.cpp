#include "platform/ui/gtk/HostInput.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/ui/EventMonitor.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/EventTranslation.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/HostedView.h"
#include "platform/ui/gtk/TwoFingerDoubleTap.h"

namespace tarvel::ui {
namespace {

// What one host's controllers share; freed with the host widget.
struct Input final {
    HostWidget* host;
    GtkWidget* widget;
    std::set<unsigned> heldKeys;       // hardware keycodes: a press of one already held is a repeat
    double pointerX = 0, pointerY = 0; // the last pointer position in the widget
    std::vector<std::weak_ptr<TrackingArea>> inside;
    std::string cursor;
    GdkEvent* monitored = nullptr; // with a reference: the last event the capture phase ran the monitors on
    double pinchScale = 1;
    double offeredPinchScale = 1; // the same for the pinches offered to the application, which it may take
    double swipeX = 0, swipeY = 0;
    bool inScrollGesture = false;    // between scroll-begin and scroll-end: the deltas are the fingers'
    bool scrollBeginPending = false; // the gesture's first deltas carry its began phase
    TwoFingerDoubleTap doubleTap;    // of the touch screen's fingers over the host and its native children

    std::shared_ptr<Window> window() const { return host->window(); }
    // What the pointer is over: the front window the host shows over its own (an overlay), else its own.
    std::shared_ptr<Window> windowUnderPointer() const {
        auto w = window();
        if (!w)
            return w;
        const auto& children = w->childWindows();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if ((*child)->isShownInParentHost())
                return *child;
        return w;
    }

    PointerData pointer(unsigned state, std::uint32_t time) const {
        const auto w = window();
        return PointerData{pointerX, pointerY, w ? w->size().height : 0, state, time};
    }
    PointerData pointer(GtkEventController* controller) const {
        return pointer(gtk_event_controller_get_current_event_state(controller),
                       gtk_event_controller_get_current_event_time(controller));
    }
    void setPointer(double x, double y) {
        pointerX = x;
        pointerY = y;
    }

    ~Input() {
        if (monitored)
            gdk_event_unref(monitored);
    }
    void noteMonitored(GdkEvent* event) {
        if (monitored)
            gdk_event_unref(monitored);
        monitored = gdk_event_ref(event);
    }

    // Dispatches through the window; an event a native child left to the host has met the monitors already.
    void send(const Event& event, GtkEventController* controller = nullptr) {
        auto w = window();
        if (!w)
            return;
        GdkEvent* current = controller ? gtk_event_controller_get_current_event(controller) : nullptr;
        if (current && current == monitored) {
            EventMonitor::AlreadyMonitored seen;
            w->sendEvent(event);
        } else {
            w->sendEvent(event);
        }
    }

    // The host takes the keys unless a hosted view is first responder; a mirror of a view holding GTK's focus
    // for a screen reader takes them on the host's behalf. The first responder that counts is the front window's,
    // the one the press goes to: a card's field, focused as the card opened, lost GTK's focus to the host on the
    // first click into it (the main window's first responder behind the card is no hosted view), and the keys
    // typed after that click with it.
    void focusHostUnlessHostedViewIsFirst() {
        const auto w = windowUnderPointer();
        if (!w || dynamic_cast<HostedView*>(w->firstResponder().get()) || gtk_widget_has_focus(widget))
            return;
        GtkRoot* root = gtk_widget_get_root(widget);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        if (!AccessibleTree::isMirror(focus) || !gtk_widget_is_ancestor(focus, widget))
            gtk_widget_grab_focus(widget);
    }
};

constexpr const char* kInputKey = "tarvel-host-input";

ApplicationEventHandler& applicationEventHandler() {
    static ApplicationEventHandler handler; // main
    return handler;
}

Input* inputOf(gpointer data) {
    return static_cast<Input*>(data);
}

// Widget coordinates of an event's surface position, for controllers that report none.
bool widgetPosition(GtkWidget* widget, GdkEvent* event, double& x, double& y) {
    double sx = 0, sy = 0;
    if (!gdk_event_get_position(event, &sx, &sy))
        return false;
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native)
        return false;
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(native, &tx, &ty);
    return gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, sx - tx, sy - ty, &x, &y);
}

// Tracking areas: entered and exited as the pointer crosses them, moved to owners that ask for it.
void collectAreas(View& view, Point location, const Window& window, std::vector<std::shared_ptr<TrackingArea>>& out) {
    if (view.isHidden())
        return;
    for (const auto& area : view.trackingAreas()) {
        const auto owner = area->owner.lock();
        const unsigned o = area->options;
        const bool active = (o & (TrackingArea::activeAlways | TrackingArea::activeInActiveApp)) ||
                            ((o & TrackingArea::activeInKeyWindow) && window.isKeyWindow()) ||
                            ((o & TrackingArea::activeWhenFirstResponder) && owner && window.firstResponder() == owner);
        const Rect rect = (o & TrackingArea::inVisibleRect) ? view.bounds() : area->rect;
        if (owner && active && view.convertRectToView(rect, nullptr).contains(location))
            out.push_back(area);
    }
    for (const auto& child : view.subviews())
        collectAreas(*child, location, window, out);
}

void updateTracking(Input& input, const Event& moved, bool left) {
    const auto window = input.windowUnderPointer();
    std::vector<std::shared_ptr<TrackingArea>> now;
    if (window && !left)
        collectAreas(*window->frameView(), moved.locationInWindow, *window, now);
    const auto contains = [](const auto& list, const TrackingArea* area) {
        return std::any_of(list.begin(), list.end(), [&](const auto& a) { return a.get() == area; });
    };
    std::vector<std::shared_ptr<TrackingArea>> was;
    for (const auto& weak : input.inside)
        if (auto area = weak.lock())
            was.push_back(area);
    input.inside.assign(now.begin(), now.end());
    Event event = moved;
    for (const auto& area : was) {
        if (contains(now, area.get()) || !(area->options & TrackingArea::mouseEnteredAndExited))
            continue;
        if (auto owner = area->owner.lock()) {
            event.type = EventType::mouseExited;
            owner->mouseExited(event);
        }
    }
    const auto first = window ? window->firstResponder() : nullptr;
    for (const auto& area : now) {
        auto owner = area->owner.lock();
        if (!owner)
            continue;
        if (!contains(was, area.get()) && (area->options & TrackingArea::mouseEnteredAndExited)) {
            event.type = EventType::mouseEntered;
            owner->mouseEntered(event);
        }
        // The first responder had the move already from the window.
        if ((area->options & TrackingArea::mouseMoved) && owner != first) {
            event.type = EventType::mouseMoved;
            owner->mouseMoved(event);
        }
    }
}

// The named cursor of the view under the pointer or its nearest superview that names one.
void updateCursor(Input& input, Point location) {
    const auto window = input.windowUnderPointer();
    std::string name;
    for (auto view = window ? window->hitTest(location) : nullptr; view; view = view->superview())
        if (!view->cursorName().empty()) {
            name = view->cursorName();
            break;
        }
    if (name == input.cursor)
        return;
    input.cursor = name;
    gtk_widget_set_cursor_from_name(input.widget, name.empty() ? nullptr : name.c_str());
}

void onPressed(GtkGestureClick* gesture, int pressCount, double x, double y, gpointer data) {
    auto& input = *inputOf(data);
    input.setPointer(x, y);
    input.focusHostUnlessHostedViewIsFirst();
    const unsigned button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
    input.send(buttonEvent(button, true, pressCount, input.pointer(GTK_EVENT_CONTROLLER(gesture))),
               GTK_EVENT_CONTROLLER(gesture));
}

void onMotion(GtkEventControllerMotion* controller, double x, double y, gpointer data) {
    auto& input = *inputOf(data);
    input.setPointer(x, y);
    const Event event = motionEvent(input.pointer(GTK_EVENT_CONTROLLER(controller)));
    input.send(event);
    updateTracking(input, event, false);
    updateCursor(input, event.locationInWindow);
}

void onLeave(GtkEventControllerMotion* controller, gpointer data) {
    auto& input = *inputOf(data);
    updateTracking(input, motionEvent(input.pointer(GTK_EVENT_CONTROLLER(controller))), true);
}

void sendScroll(Input& input, GtkEventControllerScroll* controller, ScrollData scroll) {
    scroll.precise = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
    input.send(scrollEvent(scroll, input.pointer(GTK_EVENT_CONTROLLER(controller))));
}

void onScrollBegin(GtkEventControllerScroll* /*controller*/, gpointer data) {
    // Held for the gesture's first deltas: what a began phase carries tells a horizontal pan from a vertical scroll.
    auto& input = *inputOf(data);
    input.inScrollGesture = true;
    input.scrollBeginPending = true;
}

gboolean onScroll(GtkEventControllerScroll* controller, double dx, double dy, gpointer data) {
    auto& input = *inputOf(data);
    EventPhase phase = EventPhase::none; // a wheel step has no phase
    if (input.inScrollGesture) {
        phase = std::exchange(input.scrollBeginPending, false) ? EventPhase::began : EventPhase::changed;
    } else {
        GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
        const bool continuous = event && gdk_scroll_event_get_direction(event) == GDK_SCROLL_SMOOTH &&
                                gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
        if (continuous)
            phase = EventPhase::changed;
    }
    sendScroll(input, controller, ScrollData{dx, dy, false, phase});
    return true;
}

void onScrollEnd(GtkEventControllerScroll* controller, gpointer data) {
    auto& input = *inputOf(data);
    // Fingers that rested and lifted without moving still make a gesture.
    if (std::exchange(input.scrollBeginPending, false))
        sendScroll(input, controller, ScrollData{0, 0, true, EventPhase::began});
    input.inScrollGesture = false;
    sendScroll(input, controller, ScrollData{0, 0, true, EventPhase::ended});
}

void onDecelerate(GtkEventControllerScroll* controller, double vx, double vy, gpointer data) {
    // GTK reports every touchpad lift; fingers that rested before it leave no speed, and no fling follows.
    if (vx == 0 && vy == 0)
        return;
    sendScroll(*inputOf(data), controller, ScrollData{0, 0, true, EventPhase::none, EventPhase::began});
}

gboolean onKeyPressed(GtkEventControllerKey* controller, unsigned keyval, unsigned keycode, GdkModifierType state,
                      gpointer data) {
    auto& input = *inputOf(data);
    const bool repeat = !input.heldKeys.insert(keycode).second;
    auto* c = GTK_EVENT_CONTROLLER(controller);
    input.send(
        keyEvent(true, keyval, keycode, repeat, input.pointer(state, gtk_event_controller_get_current_event_time(c))),
        c);
    return true;
}

void onKeyReleased(GtkEventControllerKey* controller, unsigned keyval, unsigned keycode, GdkModifierType state,
                   gpointer data) {
    auto& input = *inputOf(data);
    input.heldKeys.erase(keycode);
    auto* c = GTK_EVENT_CONTROLLER(controller);
    input.send(
        keyEvent(false, keyval, keycode, false, input.pointer(state, gtk_event_controller_get_current_event_time(c))),
        c);
}

// A pinch step as a magnify event. GDK gives the scale since the pinch began; the toolkit wants each step's change,
// so `scaleSoFar` carries the scale of the step before.
Event pinchEvent(GdkEvent* event, const PointerData& pointer, double& scaleSoFar) {
    Event magnify = motionEvent(pointer);
    magnify.type = EventType::magnify;
    const double scale = gdk_touchpad_event_get_pinch_scale(event);
    switch (gdk_touchpad_event_get_gesture_phase(event)) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
        scaleSoFar = 1;
        magnify.phase = EventPhase::began;
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
        magnify.phase = EventPhase::changed;
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_END:
        magnify.phase = EventPhase::ended;
        break;
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL:
        magnify.phase = EventPhase::cancelled;
        break;
    }
    magnify.magnification = magnify.phase == EventPhase::changed ? scale - scaleSoFar : 0;
    if (magnify.phase == EventPhase::changed)
        scaleSoFar = scale;
    return magnify;
}

// Releases (a click gesture reports none once the pointer moved away), touchpad swipes and pinches.
gboolean onLegacyEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto& input = *inputOf(data);
    double x = input.pointerX, y = input.pointerY;
    widgetPosition(input.widget, event, x, y);
    const auto pointer = [&] {
        input.setPointer(x, y);
        return input.pointer(gdk_event_get_modifier_state(event), gdk_event_get_time(event));
    };
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_RELEASE:
        input.send(buttonEvent(gdk_button_event_get_button(event), false, 1, pointer()));
        return false;
    case GDK_TOUCHPAD_PINCH:
        input.send(pinchEvent(event, pointer(), input.pinchScale));
        return true;
    case GDK_TOUCHPAD_SWIPE: {
        if (gdk_touchpad_event_get_n_fingers(event) != 3)
            return false;
        double dx = 0, dy = 0;
        gdk_touchpad_event_get_deltas(event, &dx, &dy);
        switch (gdk_touchpad_event_get_gesture_phase(event)) {
        case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
            input.swipeX = input.swipeY = 0;
            return true;
        case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
            input.swipeX += dx;
            input.swipeY += dy;
            return true;
        case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL:
            return true;
        case GDK_TOUCHPAD_GESTURE_PHASE_END:
            break;
        }
        // One swipe per gesture along its longer axis, as ±1: fingers moving left give deltaX 1, up deltaY 1.
        Event swipe = motionEvent(pointer());
        swipe.type = EventType::swipe;
        if (std::abs(input.swipeX) >= std::abs(input.swipeY))
            swipe.deltaX = input.swipeX < 0 ? 1 : input.swipeX > 0 ? -1 : 0;
        else
            swipe.deltaY = input.swipeY < 0 ? 1 : -1;
        if (swipe.deltaX != 0 || swipe.deltaY != 0)
            input.send(swipe);
        return true;
    }
    default:
        return false;
    }
}

gboolean onQueryTooltip(GtkWidget*, int x, int y, gboolean /*keyboard*/, GtkTooltip* tooltip, gpointer data) {
    auto& input = *inputOf(data);
    const auto window = input.windowUnderPointer();
    if (!window)
        return false;
    for (auto view = window->hitTest(Point{double(x), window->size().height - y}); view; view = view->superview())
        if (!view->toolTip().empty()) {
            gtk_tooltip_set_text(tooltip, view->toolTip().c_str()); // plain text, never markup
            return true;
        }
    return false;
}

// The kinds the application reroutes: key presses wherever the focus is, moves and pinches over the host.
bool offerToApplication(Input& input, GdkEvent* event) {
    const auto& handler = applicationEventHandler();
    const auto window = input.window();
    if (!handler || !window)
        return false;
    const GdkEventType type = gdk_event_get_event_type(event);
    const unsigned state = gdk_event_get_modifier_state(event);
    const std::uint32_t time = gdk_event_get_time(event);
    if (type == GDK_KEY_PRESS) {
        const unsigned keycode = gdk_key_event_get_keycode(event);
        return handler(keyEvent(true, gdk_key_event_get_keyval(event), keycode, input.heldKeys.count(keycode) > 0,
                                input.pointer(state, time)),
                       window);
    }
    if (type != GDK_MOTION_NOTIFY && type != GDK_TOUCHPAD_PINCH)
        return false;
    double x = 0, y = 0;
    if (!widgetPosition(input.widget, event, x, y) || !gtk_widget_pick(input.widget, x, y, GTK_PICK_DEFAULT))
        return false;
    const PointerData pointer{x, y, window->size().height, state, time};
    if (type == GDK_MOTION_NOTIFY)
        return handler(motionEvent(pointer), window);
    return handler(pinchEvent(event, pointer, input.offeredPinchScale), window);
}

// Touch points feed the two-finger double tap, which goes to the window as a smart magnify; GTK carries on with
// them as usual (the pointer it emulates from the first finger, the native children's own gestures).
void noteTouch(Input& input, GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_TOUCH_CANCEL) {
        input.doubleTap.cancel();
        return;
    }
    if (type != GDK_TOUCH_BEGIN && type != GDK_TOUCH_UPDATE && type != GDK_TOUCH_END)
        return;
    double x = 0, y = 0;
    if (!widgetPosition(input.widget, event, x, y))
        return;
    if (type == GDK_TOUCH_BEGIN && !gtk_widget_pick(input.widget, x, y, GTK_PICK_DEFAULT))
        return; // a finger outside the host takes no part
    const auto sequence = reinterpret_cast<std::uintptr_t>(gdk_event_get_event_sequence(event));
    const std::uint32_t time = gdk_event_get_time(event);
    if (type == GDK_TOUCH_BEGIN) {
        input.doubleTap.begin(sequence, Point{x, y}, time);
    } else if (type == GDK_TOUCH_UPDATE) {
        input.doubleTap.move(sequence, Point{x, y});
    } else if (const auto middle = input.doubleTap.end(sequence, Point{x, y}, time)) {
        const auto w = input.window();
        if (!w)
            return;
        const Event magnify = smartMagnifyEvent(
            PointerData{middle->x, middle->y, w->size().height, gdk_event_get_modifier_state(event), time});
        // The application looks first, as at a pinch: an image viewer open over the window takes it.
        const auto& handler = applicationEventHandler();
        if (!handler || !handler(magnify, w))
            input.send(magnify);
    }
}

// The application looks first; then local monitors see what goes to native children too: GTK hands those events
// to the child, past the host's controllers, so a capture-phase controller on the toplevel runs the monitors for
// them. Events for the host itself meet the monitors in Window::sendEvent.
gboolean onCaptureEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer hostWidget) {
    auto& input = *inputOf(g_object_get_data(G_OBJECT(hostWidget), kInputKey));
    noteTouch(input, event);
    if (offerToApplication(input, event))
        return true;
    GtkWidget* toplevel = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkWidget* target = nullptr;
    const GdkEventType type = gdk_event_get_event_type(event);
    const bool key = type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
    double x = 0, y = 0;
    if (key) {
        target = gtk_root_get_focus(GTK_ROOT(toplevel));
    } else if (type == GDK_BUTTON_PRESS && widgetPosition(input.widget, event, x, y)) {
        target = gtk_widget_pick(input.widget, x, y, GTK_PICK_DEFAULT);
    }
    if (!target || target == input.widget || !gtk_widget_is_ancestor(target, input.widget))
        return false;
    Event translated;
    if (key) {
        translated = keyEvent(type == GDK_KEY_PRESS, gdk_key_event_get_keyval(event), gdk_key_event_get_keycode(event),
                              false, input.pointer(gdk_event_get_modifier_state(event), gdk_event_get_time(event)));
    } else {
        input.setPointer(x, y);
        translated = buttonEvent(gdk_button_event_get_button(event), true, 1,
                                 input.pointer(gdk_event_get_modifier_state(event), gdk_event_get_time(event)));
    }
    input.noteMonitored(event);
    return !EventMonitor::runLocalMonitors(translated).has_value(); // consumed: GTK stops here
}

// GTK moved its focus (a click into a native child): the view asks its window first, and a refusal sends the
// focus back to the host.
void onFocusWidget(GtkWindow* toplevel, GParamSpec*, gpointer hostWidget) {
    auto& input = *inputOf(g_object_get_data(G_OBJECT(hostWidget), kInputKey));
    if (HostedView::isMovingFocus())
        return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(toplevel));
    const auto view = focus ? HostedView::forWidget(focus) : nullptr;
    const auto hostWindow = input.window();
    if (!view || !hostWindow)
        return;
    // A field of an overlay drawn in this host (a card's form) belongs to the overlay, which is asked instead.
    auto window = view->window();
    const bool drawnHere =
        window && (window == hostWindow || (window->isShownInParentHost() && window->parentWindow() == hostWindow));
    if (drawnHere && window->firstResponder() == view)
        return;
    if (!drawnHere || !window->makeFirstResponder(view))
        gtk_widget_grab_focus(input.widget);
}

void attachHostedViews(View& view, HostWidget& host) {
    if (auto* hosted = dynamic_cast<HostedView*>(&view))
        hosted->attachToHost(&host);
    for (const auto& child : view.subviews())
        attachHostedViews(*child, host);
}

} // namespace

void setApplicationEventHandler(ApplicationEventHandler handler) {
    applicationEventHandler() = std::move(handler);
}

void attachInput(HostWidget& host) {
    GtkWidget* widget = host.widget();
    auto* input = new Input{&host, widget};
    g_object_set_data_full(G_OBJECT(widget), kInputKey, input, [](gpointer data) { delete static_cast<Input*>(data); });

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0); // every button
    g_signal_connect(click, "pressed", G_CALLBACK(onPressed), input);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));

    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "enter", G_CALLBACK(onMotion), input);
    g_signal_connect(motion, "motion", G_CALLBACK(onMotion), input);
    g_signal_connect(motion, "leave", G_CALLBACK(onLeave), input);
    gtk_widget_add_controller(widget, motion);

    GtkEventController* scroll = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES | GTK_EVENT_CONTROLLER_SCROLL_KINETIC));
    g_signal_connect(scroll, "scroll-begin", G_CALLBACK(onScrollBegin), input);
    g_signal_connect(scroll, "scroll", G_CALLBACK(onScroll), input);
    g_signal_connect(scroll, "scroll-end", G_CALLBACK(onScrollEnd), input);
    g_signal_connect(scroll, "decelerate", G_CALLBACK(onDecelerate), input);
    gtk_widget_add_controller(widget, scroll);

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), input);
    g_signal_connect(keys, "key-released", G_CALLBACK(onKeyReleased), input);
    gtk_widget_add_controller(widget, keys);

    GtkEventController* legacy = gtk_event_controller_legacy_new();
    g_signal_connect(legacy, "event", G_CALLBACK(onLegacyEvent), input);
    gtk_widget_add_controller(widget, legacy);

    gtk_widget_set_has_tooltip(widget, true);
    g_signal_connect(widget, "query-tooltip", G_CALLBACK(onQueryTooltip), input);
    g_signal_connect_swapped(widget, "map", G_CALLBACK(+[](Input* in) { in->focusHostUnlessHostedViewIsFirst(); }),
                             input);

    if (GtkWindow* toplevel = host.gtkWindow()) {
        GtkEventController* capture = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
        // Both live on the toplevel, which may outlive the host: they end with the host widget.
        g_signal_connect_object(capture, "event", G_CALLBACK(onCaptureEvent), widget, GConnectFlags(0));
        gtk_widget_add_controller(GTK_WIDGET(toplevel), capture);
        g_signal_connect_object(toplevel, "notify::focus-widget", G_CALLBACK(onFocusWidget), widget, GConnectFlags(0));
    }

    if (auto window = host.window()) {
        GObject* weakWidget = G_OBJECT(widget);
        auto* ref = new GWeakRef;
        g_weak_ref_init(ref, weakWidget);
        // The window may outlive its host: the hook looks the widget up through a weak reference.
        window->setOnUnhandledKeyDown([ref = std::shared_ptr<GWeakRef>(ref, [](GWeakRef* r) {
                                           g_weak_ref_clear(r);
                                           delete r;
                                       })](const Event&) {
            if (auto* w = static_cast<GtkWidget*>(g_weak_ref_get(ref.get()))) {
                gtk_widget_error_bell(w);
                g_object_unref(w);
            }
        });
        attachHostedViews(*window->frameView(), host);
    }
}

} // namespace tarvel::ui
