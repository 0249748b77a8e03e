/*
 * Checks which events CoreApplication::sendEvent() keeps from their usual way: true means it gave
 * the event to a recording control or to the image viewer panel, false that the window handles it
 * as before. The tests call it directly with events they build, so no event loop is involved. A
 * recorder is found through the key window's focus, whatever window the event names, whereas the
 * panel is found through the event's window.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/CoreApplication.h"
#include "corekit/controls/ShortcutRecorderTarget.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::app {
namespace {

using ui::Event;
using ui::EventType;

// A view, so that it can hold the focus, and a recorder target, so that the application can ask
// whether it is recording.
class RecorderControl final : public ui::View, public corekit::ShortcutRecorderTarget {
public:
    using View::View;
    std::vector<Event> keys;
    // Can be switched off while the control keeps the focus, which separates the two conditions.
    bool recording = true;
    bool acceptsFirstResponder() const override { return true; }
    bool isRecordingShortcut() const override { return recording; }
    void keyDown(const Event& event) override { keys.push_back(event); }
};

// The three lists tell by which entry point an event arrived. The overrides do not call the base
// class, so nothing in `moved` or `keys` was passed on from sendEvent().
class PanelWindow final : public ui::Window, public ImageViewerPanelTarget {
public:
    PanelWindow() : Window(ui::Rect(0, 0, 300, 200), StyleMask::titled) {}
    std::vector<EventType> sent, moved, keys;
    bool becameKeyBeforeMagnify = false;
    bool drawnInParent = false;
    bool drawsInParentHost() const override { return drawnInParent; }
    void sendEvent(const Event& event) override {
        sent.push_back(event.type);
        // Sampled during the call, because a look at the key window afterwards could not tell
        // which came first.
        becameKeyBeforeMagnify = isKeyWindow();
    }
    void mouseMoved(const Event& event) override { moved.push_back(event.type); }
    void keyDown(const Event& event) override { keys.push_back(event.type); }
};

Event event(EventType type, std::uint64_t modifiers = 0) {
    Event e;
    e.type = type;
    e.modifierFlags = modifiers;
    e.characters = U"r";
    return e;
}

class CoreApplicationTest : public testing::Test {
protected:
    CoreApplication application;
    std::shared_ptr<ui::Window> main = ui::Window::create(ui::Rect(0, 0, 400, 300));
    std::shared_ptr<PanelWindow> panel = std::make_shared<PanelWindow>();
};

TEST_F(CoreApplicationTest, ARecordingControlGetsEveryKeyDownBeforeTheMenus) {
    auto recorder = std::make_shared<RecorderControl>(ui::Rect(0, 0, 100, 20));
    main->contentView()->addSubview(recorder);
    // The recorder's window has to be key: the second event below names the panel and still
    // reaches the recorder.
    main->makeKeyWindow();
    ASSERT_TRUE(main->makeFirstResponder(recorder));

    EXPECT_TRUE(application.sendEvent(event(EventType::keyDown, ui::modifierFlags::command), main))
        << "taken, so no menu key equivalent sees it";
    EXPECT_TRUE(application.sendEvent(event(EventType::keyDown), panel)) << "whichever window the key was for";
    ASSERT_EQ(recorder->keys.size(), 2u);
    EXPECT_TRUE(recorder->keys[0].hasModifiers(ui::modifierFlags::command));
    // Key-ups are left alone even while recording.
    EXPECT_FALSE(application.sendEvent(event(EventType::keyUp), main));

    // A shortcut just recorded: the control may keep the focus, and Ctrl+W is the menus' again.
    recorder->recording = false;
    EXPECT_FALSE(application.sendEvent(event(EventType::keyDown, ui::modifierFlags::command), main));
    EXPECT_EQ(recorder->keys.size(), 2u);
    // Recording again, so that the next refusal can only come from the lost focus.
    recorder->recording = true;

    ASSERT_TRUE(main->makeFirstResponder(nullptr));
    EXPECT_FALSE(application.sendEvent(event(EventType::keyDown), main)) << "no recording: the window's as usual";
    EXPECT_EQ(recorder->keys.size(), 2u);
}

TEST_F(CoreApplicationTest, TheImageViewerPanelTakesZoomsMovesAndKeysAimedAtIt) {
    main->makeKeyWindow();
    for (auto type : {EventType::magnify, EventType::smartMagnify}) {
        // Takes the key status back in each round; otherwise the panel would still be key from the
        // first zoom and the second would prove nothing.
        main->makeKeyWindow();
        EXPECT_TRUE(application.sendEvent(event(type), panel));
        EXPECT_TRUE(panel->isKeyWindow());
        EXPECT_TRUE(panel->becameKeyBeforeMagnify) << "the panel is key before it handles the zoom";
    }
    EXPECT_EQ(panel->sent, (std::vector<EventType>{EventType::magnify, EventType::smartMagnify}));

    // Moves and key-downs go straight to their own methods, so `sent` still holds just the two
    // zooms at the end.
    EXPECT_TRUE(application.sendEvent(event(EventType::mouseMoved), panel));
    EXPECT_TRUE(application.sendEvent(event(EventType::keyDown, ui::modifierFlags::command), panel));
    EXPECT_EQ(panel->moved, std::vector<EventType>{EventType::mouseMoved});
    EXPECT_EQ(panel->keys, std::vector<EventType>{EventType::keyDown});

    for (auto type : {EventType::scrollWheel, EventType::leftMouseDown, EventType::keyUp})
        EXPECT_FALSE(application.sendEvent(event(type), panel)) << "the panel's other events go the usual way";
    for (auto type : {EventType::magnify, EventType::mouseMoved, EventType::keyDown})
        EXPECT_FALSE(application.sendEvent(event(type), main)) << "other windows get their events as usual";
    EXPECT_FALSE(application.sendEvent(event(EventType::magnify), nullptr));
    EXPECT_EQ(panel->sent.size(), 2u);
}

TEST_F(CoreApplicationTest, APanelDrawnOverItsWindowTakesWhatIsAimedAtThatWindow) {
    // Being a child window is not enough; events aimed at the parent are redirected only once the
    // panel says it is drawn there.
    main->addChildWindow(panel);
    EXPECT_FALSE(application.sendEvent(event(EventType::keyDown), main)) << "a child window of its own: as usual";
    panel->drawnInParent = true;
    for (auto type : {EventType::magnify, EventType::mouseMoved, EventType::keyDown})
        EXPECT_TRUE(application.sendEvent(event(type), main));
    EXPECT_EQ(panel->sent, std::vector<EventType>{EventType::magnify});
    EXPECT_EQ(panel->moved, std::vector<EventType>{EventType::mouseMoved});
    EXPECT_EQ(panel->keys, std::vector<EventType>{EventType::keyDown});
    // The redirection covers the same kinds of event as before, so scrolling stays with the parent
    // window.
    EXPECT_FALSE(application.sendEvent(event(EventType::scrollWheel), main));
}

} // namespace
} // namespace tarvel::app
