#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/HostInput.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/HostedView.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

// A view that records the events it gets, in its own (flipped) coordinates.
class InputView final : public View {
public:
    using View::View;
    std::vector<Event> downs;
    std::vector<Point> downLocations;
    std::vector<Event> keys;
    std::vector<EventType> crossings;
    std::vector<Event> scrolls;
    std::vector<Event> drags;
    std::vector<Event> ups;

    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event& e) override {
        downs.push_back(e);
        downLocations.push_back(convertPointFromView(e.locationInWindow, nullptr));
    }
    void mouseDragged(const Event& e) override { drags.push_back(e); }
    void mouseUp(const Event& e) override { ups.push_back(e); }
    void keyDown(const Event& e) override { keys.push_back(e); }
    void scrollWheel(const Event& e) override { scrolls.push_back(e); }
    void mouseEntered(const Event& e) override { crossings.push_back(e.type); }
    void mouseExited(const Event& e) override { crossings.push_back(e.type); }
};

class HostInputTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }

    void SetUp() override {
        view->setCursorName("pointer");
        m_window->contentView()->addSubview(view);
    }
    void TearDown() override {
        if (auto* host = WindowHost::find(*m_window))
            host->close();
        test::drainMainQueue();
    }

    WindowHost& show() {
        auto& host = WindowHost::of(m_window);
        host.show();
        EXPECT_TRUE(test::runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == 400;
        }));
        return host;
    }

    // XTEST input on the shown window, as a user's; a move to a point of the host widget.
    void xdotool(const std::string& args) { ASSERT_TRUE(test::xdotool(*m_window, args)) << args; }
    std::string mouseAt(double x, double y) { return test::xdotoolMouseAt(*m_window, x, y); }

    std::shared_ptr<Window> m_window = Window::create(Rect(0, 0, 400, 300));
    std::shared_ptr<InputView> view = std::make_shared<InputView>(Rect(20, 30, 100, 50));
};

TEST_F(HostInputTest, AClickReachesTheHitViewInItsFlippedCoordinates) {
    auto area = std::make_shared<TrackingArea>();
    area->rect = view->bounds();
    area->options = TrackingArea::mouseEnteredAndExited | TrackingArea::activeAlways;
    area->owner = view;
    view->addTrackingArea(area);
    auto& host = show();

    xdotool(mouseAt(70, 55) + " click 1");
    ASSERT_TRUE(test::runMainUntil([&] { return !view->downs.empty(); }));
    EXPECT_EQ(view->downs[0].type, EventType::leftMouseDown);
    EXPECT_EQ(view->downs[0].clickCount, 1);
    EXPECT_EQ(view->downLocations[0], (Point{50, 25})) << "50 right of and 25 below the view's top left";
    EXPECT_EQ(view->downs[0].locationInWindow, (Point{70, 245})) << "window coordinates are y up";
    EXPECT_EQ(m_window->firstResponder(), view) << "a view that accepts becomes first responder";
    EXPECT_EQ(view->crossings, std::vector<EventType>{EventType::mouseEntered});
    GdkCursor* cursor = gtk_widget_get_cursor(host.host().widget());
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(gdk_cursor_get_name(cursor), "pointer");

    xdotool(mouseAt(300, 200));
    ASSERT_TRUE(test::runMainUntil([&] { return view->crossings.size() == 2; }));
    EXPECT_EQ(view->crossings[1], EventType::mouseExited);
    EXPECT_EQ(gtk_widget_get_cursor(host.host().widget()), nullptr) << "no view names a cursor there";
}

TEST_F(HostInputTest, KeysReachTheFirstResponderWithCodesAndCharacters) {
    show();
    ASSERT_TRUE(m_window->makeFirstResponder(view));
    xdotool("key j Return");
    ASSERT_TRUE(test::runMainUntil([&] { return view->keys.size() == 2; }));
    EXPECT_EQ(view->keys[0].keyCode, 38);
    EXPECT_EQ(view->keys[0].characters, U"j");
    EXPECT_EQ(view->keys[1].keyCode, keyCode::returnKey);
    EXPECT_EQ(view->keys[1].characters, U"\r");
    EXPECT_FALSE(view->keys[0].isARepeat);
}

// While a screen reader's focus sits on the first responder's published mirror, the keys still reach the view.
TEST_F(HostInputTest, KeysReachTheFirstResponderWhileItsMirrorHasTheFocus) {
    view->setAccessibilityRole(AccessibilityRole::button);
    auto& host = show();
    ASSERT_TRUE(m_window->makeFirstResponder(view));
    host.host().accessibleTree().sync(*m_window);
    GtkWidget* mirror = host.host().accessibleTree().widgetFor(*view);
    ASSERT_TRUE(mirror);
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_has_focus(mirror); }));

    xdotool("key j Down");
    ASSERT_TRUE(test::runMainUntil([&] { return view->keys.size() == 2; }));
    EXPECT_EQ(view->keys[0].characters, U"j");
    EXPECT_TRUE(gtk_widget_has_focus(mirror));
}

TEST_F(HostInputTest, TheApplicationSeesKeysAndMovesFirstAndMayTakeThem) {
    std::vector<Event> offered;
    setApplicationEventHandler([&](const Event& event, const std::shared_ptr<Window>& window) {
        EXPECT_EQ(window, m_window);
        offered.push_back(event);
        return event.type == EventType::keyDown && event.characters == U"k";
    });
    show();
    ASSERT_TRUE(m_window->makeFirstResponder(view));
    xdotool("key k j " + mouseAt(60, 40));
    const auto movedThere = [&] {
        return std::any_of(offered.begin(), offered.end(), [](const Event& event) {
            return event.type == EventType::mouseMoved && event.locationInWindow == Point{60, 260};
        });
    };
    EXPECT_TRUE(test::runMainUntil([&] { return !view->keys.empty() && movedThere(); }))
        << "the move over the host, in window coordinates";
    setApplicationEventHandler(nullptr);

    ASSERT_EQ(view->keys.size(), 1u);
    EXPECT_EQ(view->keys[0].characters, U"j") << "the key the application took went nowhere else";
    std::vector<std::u32string> keys;
    for (const auto& event : offered)
        if (event.type == EventType::keyDown)
            keys.push_back(event.characters);
    EXPECT_EQ(keys, (std::vector<std::u32string>{U"k", U"j"}));
}

TEST_F(HostInputTest, AHostedTextGetsTypedTextOnlyWhileFirstResponder) {
    GtkWidget* text = gtk_text_new();
    auto field = HostedView::create(text, Rect(20, 150, 200, 30));
    m_window->contentView()->addSubview(field);
    show();
    ASSERT_TRUE(m_window->makeFirstResponder(view));
    xdotool("type abc");
    ASSERT_TRUE(test::runMainUntil([&] { return view->keys.size() == 3; }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "") << "the text is not first responder";

    ASSERT_TRUE(m_window->makeFirstResponder(field));
    xdotool("type xyz");
    ASSERT_TRUE(test::runMainUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(text))) == "xyz"; }));
    EXPECT_EQ(view->keys.size(), 3u) << "the text took the keys";

    ASSERT_TRUE(m_window->makeFirstResponder(view));
    xdotool("type q");
    ASSERT_TRUE(test::runMainUntil([&] { return view->keys.size() == 4; }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "xyz");
}

TEST_F(HostInputTest, AFocusedHostedTextThatLeavesHandsTheKeysBackToTheHost) {
    GtkWidget* text = gtk_text_new();
    auto field = HostedView::create(text, Rect(20, 150, 200, 30));
    m_window->contentView()->addSubview(field);
    auto& host = show();
    ASSERT_TRUE(m_window->makeFirstResponder(field));
    ASSERT_TRUE(gtk_widget_has_focus(text));
    field->removeFromSuperview();
    EXPECT_TRUE(gtk_widget_has_focus(host.host().widget()));
    ASSERT_TRUE(m_window->makeFirstResponder(view));
    xdotool("type z");
    EXPECT_TRUE(test::runMainUntil([&] { return view->keys.size() == 1; })) << "the host still takes the keys";
}

TEST_F(HostInputTest, AFlingIsAMomentumStartAndALiftAtRestIsNone) {
    auto& host = show();
    xdotool(mouseAt(70, 55) + " click 5");
    ASSERT_TRUE(test::runMainUntil([&] { return !view->scrolls.empty(); }));
    view->scrolls.clear();
    GtkEventController* scroll = test::scrollController(host.host().widget());
    ASSERT_NE(scroll, nullptr);

    g_signal_emit_by_name(scroll, "decelerate", 0.0, 0.0);
    EXPECT_TRUE(view->scrolls.empty());
    g_signal_emit_by_name(scroll, "decelerate", 0.0, 800.0);
    ASSERT_EQ(view->scrolls.size(), 1u);
    EXPECT_EQ(view->scrolls[0].momentumPhase, EventPhase::began);
    EXPECT_EQ(view->scrolls[0].phase, EventPhase::none);
}

TEST_F(HostInputTest, ATwoFingerGestureBeginsWithItsFirstDeltasSoItsLeadIsKnown) {
    auto& host = show();
    xdotool(mouseAt(70, 55) + " click 5"); // puts the pointer over the view
    ASSERT_TRUE(test::runMainUntil([&] { return !view->scrolls.empty(); }));
    view->scrolls.clear();
    GtkEventController* scroll = test::scrollController(host.host().widget());
    ASSERT_NE(scroll, nullptr);
    gboolean handled = false;
    g_signal_emit_by_name(scroll, "scroll-begin");
    EXPECT_TRUE(view->scrolls.empty()) << "held until the fingers move";
    g_signal_emit_by_name(scroll, "scroll", 30.0, 2.0, &handled);
    g_signal_emit_by_name(scroll, "scroll", 20.0, 0.0, &handled);
    g_signal_emit_by_name(scroll, "scroll-end");
    g_signal_emit_by_name(scroll, "scroll", 0.0, 1.0, &handled); // a wheel step after the gesture

    struct Expected {
        EventPhase phase;
        double dx, dy;
    };
    const Expected expected[] = {{EventPhase::began, -30, -2},
                                 {EventPhase::changed, -20, 0},
                                 {EventPhase::ended, 0, 0},
                                 {EventPhase::none, 0, -1}};
    ASSERT_EQ(view->scrolls.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->scrolls[i].phase, expected[i].phase);
        EXPECT_EQ(view->scrolls[i].scrollingDeltaX, expected[i].dx);
        EXPECT_EQ(view->scrolls[i].scrollingDeltaY, expected[i].dy);
    }

    view->scrolls.clear();
    g_signal_emit_by_name(scroll, "scroll-begin");
    g_signal_emit_by_name(scroll, "scroll-end");
    ASSERT_EQ(view->scrolls.size(), 2u) << "fingers that rested and lifted";
    EXPECT_EQ(view->scrolls[0].phase, EventPhase::began);
    EXPECT_EQ(view->scrolls[1].phase, EventPhase::ended);
}

TEST_F(HostInputTest, AWheelStepScrollsTheViewUnderThePointerWithTheSignTurned) {
    show();
    xdotool(mouseAt(70, 55) + " click 5"); // one step down
    ASSERT_TRUE(test::runMainUntil([&] { return !view->scrolls.empty(); }));
    const Event& step = view->scrolls[0];
    EXPECT_EQ(step.type, EventType::scrollWheel);
    EXPECT_LT(step.scrollingDeltaY, 0) << "a step down moves the content up";
    EXPECT_EQ(step.phase, EventPhase::none) << "a wheel has no gesture phases";
    EXPECT_EQ(step.locationInWindow, (Point{70, 245}));
}

TEST_F(HostInputTest, LocalMonitorsSeeAndMayConsumeKeysForANativeChild) {
    GtkWidget* text = gtk_text_new();
    auto field = HostedView::create(text, Rect(20, 150, 200, 30));
    m_window->contentView()->addSubview(field);
    show();
    ASSERT_TRUE(m_window->makeFirstResponder(field));
    std::vector<std::uint16_t> seen;
    auto monitor = EventMonitor::addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& e) {
        seen.push_back(e.keyCode);
        return e.characters == U"b" ? std::nullopt : std::optional<Event>(e);
    });
    xdotool("type abc");
    ASSERT_TRUE(test::runMainUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(text))) == "ac"; }));
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{0, 11, 8})) << "a, b and c by position";
    xdotool("key Escape"); // the text leaves it to the host, whose dispatch must not run the monitors again
    ASSERT_TRUE(test::runMainUntil([&] { return seen.size() >= 4; }));
    test::drainMainQueue();
    EXPECT_EQ(seen.back(), keyCode::escape);
    EXPECT_EQ(seen.size(), 4u) << "each key meets the monitors once";
}

TEST_F(HostInputTest, ADragStaysWithTheViewThatHadTheMouseDown) {
    show();
    xdotool(mouseAt(70, 55) + " mousedown 1 " + mouseAt(200, 120) + " " + mouseAt(300, 200) + " mouseup 1");
    ASSERT_TRUE(test::runMainUntil([&] { return !view->ups.empty(); }));
    ASSERT_FALSE(view->drags.empty()) << "GTK's implicit grab keeps the moves with the host";
    EXPECT_EQ(view->drags.back().type, EventType::leftMouseDragged);
    EXPECT_EQ(view->drags.back().locationInWindow, (Point{300, 100})) << "outside the view, still its drag";
    EXPECT_EQ(view->ups[0].type, EventType::leftMouseUp);
    EXPECT_EQ(view->ups[0].locationInWindow, (Point{300, 100}));
}

// A hosted text whose view may refuse to become first responder.
class RefusingHostedView final : public HostedView {
public:
    using HostedView::HostedView;
    bool refuses = true;
    bool becomeFirstResponder() override { return !refuses && HostedView::becomeFirstResponder(); }
};

TEST_F(HostInputTest, AClickIntoAHostedTextAsksTheWindowBeforeGtkFocusStays) {
    GtkWidget* text = gtk_text_new();
    auto field = std::make_shared<RefusingHostedView>(text, Rect(20, 150, 200, 30));
    m_window->contentView()->addSubview(field);
    auto& host = show();
    ASSERT_TRUE(m_window->makeFirstResponder(view));

    int keysSeen = 0;
    auto monitor = EventMonitor::addLocalMonitor(eventMask(EventType::keyDown), [&](const Event& e) {
        ++keysSeen;
        return std::optional<Event>(e);
    });
    xdotool(mouseAt(60, 165) + " click 1 type x");
    ASSERT_TRUE(test::runMainUntil([&] { return keysSeen == 1; }));
    EXPECT_NE(m_window->firstResponder(), field) << "the view refused";
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(text)), "") << "so GTK's focus went back to the host";
    EXPECT_TRUE(gtk_widget_has_focus(host.host().widget()));

    field->refuses = false;
    xdotool(mouseAt(60, 165) + " click 1");
    ASSERT_TRUE(test::runMainUntil([&] { return m_window->firstResponder() == field; }));
    xdotool("type ok");
    ASSERT_TRUE(test::runMainUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(text))) == "ok"; }));
}

// A card's form: an overlay drawn in its parent's host, key while it is up, with a field of its own.
class OverlayWindow final : public Window {
public:
    OverlayWindow() : Window(Rect(0, 0, 400, 300), StyleMask::borderless) {}
    bool drawsInParentHost() const override { return true; }
};

TEST_F(HostInputTest, AClickIntoAFieldOfAnOverlayDrawnInTheHostGivesItTheKeys) {
    auto& host = show();
    auto overlay = std::make_shared<OverlayWindow>();
    m_window->addChildWindow(overlay);
    GtkWidget* text = gtk_text_new();
    auto field = HostedView::create(text, Rect(20, 150, 200, 30));
    overlay->contentView()->addSubview(field);
    overlay->makeKeyWindow();
    ASSERT_TRUE(overlay->isShownInParentHost());
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(text) && gtk_widget_get_width(text) == 200; }));

    xdotool(mouseAt(60, 165) + " click 1");
    ASSERT_TRUE(test::runMainUntil([&] { return overlay->firstResponder() == field; }))
        << "the overlay, not the window under it, is asked";
    xdotool("type Essays");
    ASSERT_TRUE(test::runMainUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(text))) == "Essays"; }));
    EXPECT_FALSE(gtk_widget_has_focus(host.host().widget()));
}

// A card's first field, focused as the card opened, keeps GTK's focus through the first click into it: the window
// under the card has no hosted first responder, and once the host took the focus that click and the keys after it
// were lost.
TEST_F(HostInputTest, TheFirstClickIntoAnOverlaysFocusedFieldKeepsItsKeys) {
    auto& host = show();
    auto overlay = std::make_shared<OverlayWindow>();
    m_window->addChildWindow(overlay);
    GtkWidget* text = gtk_text_new();
    gtk_text_set_placeholder_text(GTK_TEXT(text), "Server");
    auto field = HostedView::create(text, Rect(20, 150, 200, 30));
    overlay->contentView()->addSubview(field);
    overlay->makeKeyWindow();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(text) && gtk_widget_get_width(text) == 200; }));
    ASSERT_TRUE(overlay->makeFirstResponder(field));
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_has_focus(text); }));

    xdotool(mouseAt(60, 165) + " click 1");
    xdotool("type Essays");
    EXPECT_TRUE(test::runMainUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(text))) == "Essays"; }))
        << "typed: \"" << gtk_editable_get_text(GTK_EDITABLE(text)) << "\"";
    EXPECT_FALSE(gtk_widget_has_focus(host.host().widget()));
}

// A window that hands its events to the overlay seen over it, as the program's windows do.
class OverlaidWindow final : public Window {
public:
    OverlaidWindow() : Window(Rect(0, 0, 400, 300), StyleMask::titled | StyleMask::closable) {}
    void sendEvent(const Event& event) override {
        for (const auto& child : childWindows())
            if (child->isShownInParentHost())
                return child->sendEvent(event);
        Window::sendEvent(event);
    }
};

// A native child of the window under a card (the article's web view beside the card's rows) takes no click while
// the card is seen: the card does, where it covers the child. Once the card fades out, the child is clicked again.
TEST_F(HostInputTest, ANativeChildUnderAnOverlayLeavesItsClicksToTheOverlay) {
    m_window = std::make_shared<OverlaidWindow>();
    GtkWidget* text = gtk_text_new();
    auto field = HostedView::create(text, Rect(20, 150, 200, 30));
    m_window->contentView()->addSubview(field);
    auto& host = show();
    auto overlay = std::make_shared<OverlayWindow>();
    auto row = std::make_shared<InputView>(Rect(0, 0, 400, 300)); // the card's row over the field
    overlay->contentView()->addSubview(row);
    overlay->setOnRedrawRequest([this] { m_window->requestRedraw(); }); // the host draws it
    overlay->setAlphaValue(0);
    m_window->addChildWindow(overlay);
    overlay->setAlphaValue(1); // faded in
    ASSERT_TRUE(overlay->isShownInParentHost());
    GtkWidget* widget = host.host().widget();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_pick(widget, 60, 165, GTK_PICK_DEFAULT) == widget; }))
        << "GTK picks the host, which hands the click to the overlay";

    xdotool(mouseAt(60, 165) + " click 1");
    ASSERT_TRUE(test::runMainUntil([&] { return !row->downs.empty(); }));
    EXPECT_EQ(row->downLocations[0], (Point{60, 165}));
    EXPECT_FALSE(gtk_widget_has_focus(text));

    overlay->setAlphaValue(0); // faded out: seen no more
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_pick(widget, 60, 165, GTK_PICK_DEFAULT) != widget; }));
    xdotool(mouseAt(60, 165) + " click 1");
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_has_focus(text); }));
    EXPECT_EQ(row->downs.size(), 1u);
}

} // namespace
} // namespace tarvel::ui
