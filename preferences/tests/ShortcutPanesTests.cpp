/*
 * Runs the two preference panes that edit keyboard shortcuts, one for the program's commands and
 * one for the sharing services, through real rows, settings and menus. A fixture builds a main
 * menu, catches alerts in a list and puts the shared shortcut state back after each test. Most
 * tests place a pane in a window, press keys on a row, then compare the stored entry, the alerts
 * and the row itself. The last two open the whole preferences window and check colours and
 * positions in a screenshot. Queued work has to be drained before its effects are checked.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "appcore/ShareEnvironment.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/CoreImageView.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreMenu.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/CoreShortcutControl.h"
#include "corekit/forms/FormView_ShortcutCell.h"
#include "corekit/windows/CorePanel.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefSharingViewController.h"
#include "preferences/PrefShortcutsViewController.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "store/Settings.h"

namespace tarvel::prefs::test {
namespace {

using corekit::CoreShortcut;
using forms::FormView;
using ui::modifierFlags::command;
using ui::modifierFlags::option;

// Identifier of the one service that the sharing tests expect on the toolbar at first start. The
// settings keys and row keys for its switch are built from it.
constexpr std::string_view kReadLater = "com.tarvelapp.internal.ReadLater";

// Builds a key press whose two character fields hold the same text. The first is assigned as a
// copy and the second takes the moved string, so swapping those two lines would leave one of them
// empty.
ui::Event key(std::uint16_t code, std::u32string characters, std::uint64_t flags = 0) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.characters = characters;
    event.charactersIgnoringModifiers = std::move(characters);
    return event;
}
constexpr std::uint16_t kS = 1, kN = 45, kDelete = 51;

// Reports that a read-later account exists, so that the service kReadLater names is among the
// available ones. It has to be installed before a test asks for the services or builds the sharing
// pane; TearDown takes it off again.
class ReadLaterAccount final : public app::ShareEnvironment {
public:
    bool hasReadLaterAccount() override { return true; }
};

// The "accel" GTK shows beside the item of that action, looked for through every section and submenu.
std::optional<std::string> accelOf(GMenuModel* model, const std::string& action) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        gchar* name = nullptr;
        // With the format "s" GLib hands out a newly allocated string, so the name is compared
        // first and then freed on both outcomes. Items without an action, such as the holders of
        // sections, skip straight to the links.
        if (g_menu_model_get_item_attribute(model, i, "action", "s", &name)) {
            const bool found = action == name;
            g_free(name);
            if (found) {
                gchar* accel = nullptr;
                // An empty string means that the item exists but shows no accelerator; nullopt is
                // kept for an action that is nowhere in the model.
                if (!g_menu_model_get_item_attribute(model, i, "accel", "s", &accel))
                    return std::string();
                std::string text = accel;
                g_free(accel);
                return text;
            }
        }
        // An item can carry both links, so both are tried. The call returns a new reference or
        // null, and that reference is dropped before a possible early return.
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU})
            if (GMenuModel* inner = g_menu_model_get_item_link(model, i, link)) {
                auto found = accelOf(inner, action);
                g_object_unref(inner);
                // Tests whether the optional holds a value, not whether the text is empty, so an
                // item found without an accelerator ends the search too.
                if (found)
                    return found;
            }
    }
    return std::nullopt;
}

// A main menu of the three shortcut groups for the recorders' conflict test, the alerts the recorders asked, the
// shortcut settings cleared before and after, and every shortcut back at its default.
class ShortcutPanesTest : public PrefsTest {
protected:
    // The settings are cleared before the menus are filled, so that a test starts without stored
    // shortcuts. The three fill functions need one common signature, because the braced list
    // deduces a single pair type.
    void SetUp() override {
        PrefsTest::SetUp();
        clear();
        for (const auto& [title, fill] : {std::pair{"Accounts", &CoreShortcut::fillAccountsMenu},
                                          std::pair{"Subscriptions", &CoreShortcut::fillSubscriptionsMenu},
                                          std::pair{"Item", &CoreShortcut::fillItemMenu}}) {
            auto holder = ui::MenuItem::create(title);
            holder->setSubmenu(ui::Menu::create(title));
            fill(*holder->submenu());
            menu->addItem(holder);
        }
        // The lambda holds its own shared pointer to the menu, which therefore lives until
        // TearDown replaces the lookup.
        forms::CoreShortcutControl::setMainMenuLookup([menu = menu] { return menu; });
        // Stores a copy of the request and drops the handler, so no alert is ever answered in
        // these tests. The lambda keeps a bare pointer to the fixture, which is why TearDown must
        // remove the presenter.
        forms::CoreAlert::setPresenter(
            [this](const forms::CoreAlert::Request& request, forms::CoreAlert::Handler) { asked.push_back(request); });
    }
    // The shortcuts are shared by the tests of one process and outlive the fixture, so what a test
    // recorded would otherwise carry over into the next one.
    void TearDown() override {
        for (const auto& [identifier, shortcut] : CoreShortcut::registry()) {
            shortcut->setModifierFlags(shortcut->defaultModifierFlags());
            shortcut->setKeyEquivalent(shortcut->defaultKeyEquivalent());
            // The shortcut's menu item is taken out of this test's menu, as the next SetUp fills
            // new ones. An item that sits in no menu is left alone.
            if (auto item = shortcut->menuItem(); item->menu())
                item->menu()->removeItem(*item);
        }
        // Service shortcuts have no default to return to; their resting state is no modifier and
        // an empty key.
        for (const auto& shortcut : CoreShortcut::sharingServiceShortcuts()) {
            shortcut->setModifierFlags(0);
            shortcut->setKeyEquivalent("");
        }
        forms::CoreShortcutControl::setMainMenuLookup(nullptr);
        forms::CoreAlert::setPresenter(nullptr);
        app::ShareEnvironment::install(nullptr);
        // Runs after the shortcuts are put back, so that entries written while doing so are
        // removed as well.
        clear();
        PrefsTest::TearDown();
    }
    // Removes the stored shortcuts, the confirmation switch, the toolbar array and the read-later
    // flag. A test that writes further settings and depends on their absence has to extend this
    // list.
    static void clear() {
        for (const std::string& key :
             {std::string(CoreShortcut::kDefaultsKey), std::string("app.item-confirm-read-all"),
              std::string("app.toolbar-sharing-services"), "toolbar." + std::string(kReadLater)})
            settings().removeObject(key);
    }
    // The pane in a window, so that its rows record keys.
    template <typename Pane> std::shared_ptr<Pane> show() {
        // The layout width of 500 equals the width of the fixture's window. Without the layout the
        // rows would have no proper bounds, and record() derives its click position from them.
        auto pane = std::make_shared<Pane>();
        window->setContentView(pane->view());
        pane->view()->setFrame(window->contentView()->bounds());
        pane->formView()->layoutCells(500);
        return pane;
    }
    // Records the press on the row as the user does: a click on the row, then the key.
    void record(FormView::ShortcutCell& cell, const ui::Event& event) {
        // A point 20 from the left edge at half the row's height, used for both press and release
        // so that they make one click.
        const ui::Point at(20, cell.bounds().midY());
        tarvel::test::sendMouse(*cell.button(), ui::EventType::leftMouseDown, at);
        tarvel::test::sendMouse(*cell.button(), ui::EventType::leftMouseUp, at);
        // A fatal assertion in a helper returns from the helper only, so the calling test goes on
        // after a failure here.
        ASSERT_TRUE(cell.shortcutControl()->isEditing());
        // The key goes to the window and not to the cell, so this also checks that the recording
        // row receives the window's keys. That needs a pane placed there by show().
        window->sendEvent(event);
        // Lets work queued by the recording finish, so that callers can check settings, menu and
        // alerts right away.
        ASSERT_TRUE(tarvel::test::drainMainQueue());
    }
    // The entry "shortcuts" holds for the identifier, as {"modifierFlags", "keyEquivalent"}.
    static std::optional<std::pair<std::int64_t, std::string>> saved(std::string_view identifier) {
        // Returns nullopt if the dictionary, the entry or one of its two values is missing or has
        // another type. A cleared shortcut is different: it has an entry and comes back as {0,
        // ""}.
        const auto all = settings().dictionary(CoreShortcut::kDefaultsKey);
        if (!all)
            return std::nullopt;
        const auto found = all->find(identifier);
        if (found == all->end() || !found->second.dictionary())
            return std::nullopt;
        const auto& entry = *found->second.dictionary();
        const auto flags = entry.find("modifierFlags");
        const auto text = entry.find("keyEquivalent");
        if (flags == entry.end() || text == entry.end() || !flags->second.integerValue() || !text->second.string())
            return std::nullopt;
        return std::pair{*flags->second.integerValue(), *text->second.string()};
    }

    std::shared_ptr<corekit::CoreMenu> menu = corekit::CoreMenu::create("Main");
    // Tall enough at 1400 to give the long list of rows room without depending on scrolling.
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 500, 1400));
    // Requests in the order they were raised. Tests compare the size to prove that a step asked
    // nothing new.
    std::vector<forms::CoreAlert::Request> asked;
};

// Keys of the form's cells in display order, including headings and spacers, so a comparison also
// pins where the groups begin and end.
std::vector<std::string> shortcutRowKeys(forms::FormViewController& form) {
    std::vector<std::string> keys;
    for (const auto& cell : form.formView()->cells())
        keys.push_back(cell->key());
    return keys;
}

// Of the 28 keys, 20 belong to shortcut rows; the other eight are headings, spacers, the
// confirmation switch and the reset button. The keys are compared letter by letter, so renaming
// one in the pane fails here.
TEST_F(ShortcutPanesTest, ShortcutsListTwentyRowsInThreeGroupsWithTheirDefaults) {
    const auto pane = show<PrefShortcutsViewController>();
    EXPECT_EQ(shortcutRowKeys(*pane), (std::vector<std::string>{"accounts",
                                                                "acounts.sync-all",
                                                                "accounts.show",
                                                                "subscriptions",
                                                                "subscriptions.sync",
                                                                "subscriptions.prev",
                                                                "subscriptions.next",
                                                                "subscriptions.toggle-folder",
                                                                "subscriptions.add",
                                                                "item",
                                                                "item.prev",
                                                                "item.next",
                                                                "item.toggle-read",
                                                                "item.toggle-starred",
                                                                "item.tags",
                                                                "item.view",
                                                                "item.reader",
                                                                "item.bionic",
                                                                "item.browser",
                                                                "item.default-browser",
                                                                "item.filter",
                                                                "item.clear",
                                                                "mark-all-space",
                                                                "item.mark-all",
                                                                "read-all-confirm",
                                                                "s1",
                                                                "reset",
                                                                "s1"}));
    // The cast passes over cells that are not shortcut rows, so the texts line up with the
    // shortcut keys above: the seventh, "Ctrl+N", is subscriptions.add and the last, "A", is
    // item.mark-all.
    std::vector<std::string> shown;
    for (const auto& cell : pane->formView()->cells())
        if (const auto row = std::dynamic_pointer_cast<FormView::ShortcutCell>(cell))
            shown.push_back(row->shortcutControl()->displayText());
    EXPECT_EQ(shown, (std::vector<std::string>{"R", "U", "Shift+R", "P", "N",       "X", "Ctrl+N", "K", "J", "M",
                                               "S", "T", "I",       "G", "Shift+G", "V", "B",      "F", "C", "A"}));
    EXPECT_EQ(row<FormView::ShortcutCell>(*pane, "item.toggle-starred")->labelView()->text(), "Toggle Starred");
    // SetUp removed the stored value, so this shows that confirmation is on by default.
    EXPECT_TRUE(row<FormView::ToggleCell>(*pane, "read-all-confirm")->toggle()->isOn());
    EXPECT_EQ(pane->navigationBarItemIdentifiers(), (std::vector<std::string>{"dummy1", "title.shortcuts", "dummy2"}));
}

TEST_F(ShortcutPanesTest, RecordingAltSOnTheStarRowSavesItsBitsAndTheMenuShowsIt) {
    GSimpleActionGroup* group = g_simple_action_group_new();
    {
        // The inner scope destroys the mirror, which was given the group as its action map, before
        // the group's reference is dropped.
        ui::MenuMirror mirror(menu, G_ACTION_MAP(group), "app");
        const std::string action = mirror.actionName(*CoreShortcut::toggleStarred()->menuItem());
        // An empty action name would make the searches below meaningless, so the test stops here.
        ASSERT_FALSE(action.empty());
        EXPECT_EQ(accelOf(mirror.model(), action), "s");

        const auto pane = show<PrefShortcutsViewController>();
        record(*row<FormView::ShortcutCell>(*pane, "item.toggle-starred"), key(kS, U"s", option));
        EXPECT_TRUE(asked.empty());
        // 524288 is 0x80000, the bit of the option modifier. The key is stored as a capital "S"
        // although the event carried "s", while GTK's form in the next check is "<Alt>s".
        EXPECT_EQ(saved("item.toggle-starred"), (std::pair<std::int64_t, std::string>{524288, "S"}));
        EXPECT_EQ(accelOf(mirror.model(), action), "<Alt>s") << "the menu follows at once";
    }
    g_object_unref(group);
}

TEST_F(ShortcutPanesTest, ACombinationAMenuUsesIsRefusedForAnotherRowOnly) {
    const auto pane = show<PrefShortcutsViewController>();
    const auto next = row<FormView::ShortcutCell>(*pane, "item.next");
    // Ctrl+N is the default of subscriptions.add, so the item.next row must refuse it.
    record(*next, key(kN, U"n", command));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "The key combination \"Ctrl+N\" can't be used!");
    EXPECT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "J") << "the old shortcut stays";
    EXPECT_FALSE(saved("item.next")) << "nothing saved";
    // The title is back in its normal colour, which shows that the row is no longer marked as
    // recording after the refusal.
    EXPECT_EQ(*next->labelView()->textColor(), next->face()->cell.title.normal);

    // The conflict test has to leave out the row's own shortcut. The alert count stays at 1 from
    // the first attempt, and the entry is now saved with 0x100000, the command bit.
    record(*row<FormView::ShortcutCell>(*pane, "subscriptions.add"), key(kN, U"n", command));
    EXPECT_EQ(asked.size(), 1u) << "its own combination again";
    EXPECT_EQ(saved("subscriptions.add"), (std::pair<std::int64_t, std::string>{0x100000, "N"}));
}

TEST_F(ShortcutPanesTest, DeleteClearsARowAndResetRestoresEveryDefaultEvenWhileRecording) {
    const auto pane = show<PrefShortcutsViewController>();
    record(*row<FormView::ShortcutCell>(*pane, "item.filter"), key(kDelete, U"\x7f"));
    // Clearing writes an empty entry and does not remove it. With no entry at all, a later load
    // could not tell a cleared shortcut from an untouched one, and the default "F" would be back.
    EXPECT_EQ(saved("item.filter"), (std::pair<std::int64_t, std::string>{0, ""}));
    CoreShortcut::filter()->load(); // as after a restart
    EXPECT_EQ(CoreShortcut::filter()->keyEquivalent(), "");
    // Gives the reset something to undo: item.next now differs from its default "J", and the
    // switch below differs from its default too.
    record(*row<FormView::ShortcutCell>(*pane, "item.next"), key(kS, U"s", option));
    flip(*row<FormView::ToggleCell>(*pane, "read-all-confirm"));

    const auto tags = row<FormView::ShortcutCell>(*pane, "item.tags");
    // Starts recording without a click and leaves it open, so that the reset button is pressed in
    // the middle of it.
    tags->beginEditing();
    row<FormView::ButtonCell>(*pane, "reset")->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_FALSE(tags->shortcutControl()->isEditing()) << "the recording ended";
    // Goes through every shortcut row, including those the test did not touch. Each must hold its
    // default and also have it stored, since the reset writes entries and does not delete them.
    for (const auto& cell : pane->formView()->cells())
        if (const auto shortcutRow = std::dynamic_pointer_cast<FormView::ShortcutCell>(cell)) {
            const auto& shortcut = *shortcutRow->shortcut();
            EXPECT_EQ(shortcut.keyEquivalent(), shortcut.defaultKeyEquivalent()) << shortcut.identifier();
            // Flags are compared here in their own type; the stored entry below holds a signed
            // 64-bit integer, hence the cast there.
            EXPECT_EQ(shortcut.modifierFlags(), shortcut.defaultModifierFlags()) << shortcut.identifier();
            EXPECT_EQ(saved(shortcut.identifier()),
                      (std::pair{static_cast<std::int64_t>(shortcut.defaultModifierFlags()),
                                 shortcut.defaultKeyEquivalent()}))
                << "the default is saved: " << shortcut.identifier();
        }
    EXPECT_FALSE(row<FormView::ToggleCell>(*pane, "read-all-confirm")->toggle()->isOn()) << "the switch is kept";
}

TEST_F(ShortcutPanesTest, TurningTheConfirmationOffWarnsWhileMarkAllHasNoModifier) {
    const auto pane = show<PrefShortcutsViewController>();
    flip(*row<FormView::ToggleCell>(*pane, "read-all-confirm"));
    // Checked first so that the false on the next line is known to be a stored value and not just
    // the absence of one.
    ASSERT_TRUE(settings().hasValue("app.item-confirm-read-all"));
    EXPECT_FALSE(settings().boolValue("app.item-confirm-read-all"));
    EXPECT_TRUE(asked.empty()) << "scheduled, never inside the switch's change";
    // The alert is raised from the main queue, so the list was still empty right after the flip
    // and holds one request only after this call.
    tarvel::test::drainMainQueue();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "The current shortcut for\n\"Mark All as Read\" is \"A\".");

    // Switches the confirmation back on, so that the flip after the recording turns it off again,
    // this time with Option+A as the shortcut. The count of 1 at the end covers both flips and the
    // recording.
    flip(*row<FormView::ToggleCell>(*pane, "read-all-confirm"));
    record(*row<FormView::ShortcutCell>(*pane, "item.mark-all"), key(0, U"a", option));
    flip(*row<FormView::ToggleCell>(*pane, "read-all-confirm"));
    tarvel::test::drainMainQueue();
    EXPECT_EQ(asked.size(), 1u) << "with a modifier, no warning";
}

TEST_F(ShortcutPanesTest, SharingListsEveryServiceAndItsToolbarSwitchWritesBothKeys) {
    app::ShareEnvironment::install(std::make_shared<ReadLaterAccount>());
    const auto services = app::SharingPicker::availableServices();
    // Two services are needed so that one other than read-later can be picked below.
    ASSERT_GE(services.size(), 2u);
    const auto readLater = std::find_if(services.begin(), services.end(),
                                        [](const auto& service) { return service->identifier() == kReadLater; });
    ASSERT_NE(readLater, services.end()) << "listed with a read-later account";
    // Takes the first service, or the last if the first is read-later. With at least two entries
    // the two ends are different services.
    const auto& other = services.front()->identifier() == kReadLater ? services.back() : services.front();

    auto pane = show<PrefSharingViewController>();
    const auto keys = shortcutRowKeys(*pane);
    EXPECT_EQ(keys.front(), "sharing-shortcuts");
    // Only the first and the last three keys are fixed, because the services between them depend
    // on the system the test runs on.
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"space-rest", "reset", "s1"}));
    for (const auto& service : services) {
        const auto& id = service->identifier();
        const auto shortcutRow = row<FormView::ShortcutCell>(*pane, id);
        ASSERT_TRUE(shortcutRow) << id;
        EXPECT_EQ(shortcutRow->labelView()->text(), service->title());
        EXPECT_EQ(row<FormView::ToggleCell>(*pane, "toolbar-" + id)->toggle()->isOn(), id == kReadLater)
            << "on first start only the read-later action is on the toolbar: " << id;
    }

    // First start: switching the default off is kept, since its flag is written beside the array.
    flip(*row<FormView::ToggleCell>(*pane, "toolbar-" + std::string(kReadLater)));
    // The flag is true although the switch was just turned off: it records that a choice was made,
    // and the array holds the choice. Without it an empty array would look like a first start and
    // bring the default back.
    EXPECT_TRUE(settings().boolValue("toolbar." + std::string(kReadLater)));
    EXPECT_EQ(settings().stringArray("app.toolbar-sharing-services"), std::vector<std::string>{});
    EXPECT_FALSE(Settings::toolbarSharingServices().count(std::string(kReadLater)));

    flip(*row<FormView::ToggleCell>(*pane, "toolbar-" + other->identifier()));
    EXPECT_EQ(settings().stringArray("app.toolbar-sharing-services"), std::vector<std::string>{other->identifier()});
    // A second pane builds its switches from the settings, so this proves that the stored state is
    // enough to restore them, not only the first pane's cells.
    pane = show<PrefSharingViewController>();
    EXPECT_TRUE(row<FormView::ToggleCell>(*pane, "toolbar-" + other->identifier())->toggle()->isOn());
    EXPECT_FALSE(row<FormView::ToggleCell>(*pane, "toolbar-" + std::string(kReadLater))->toggle()->isOn());
}

TEST_F(ShortcutPanesTest, AServiceShortcutIsSavedRefusedForOthersAndClearedByReset) {
    app::ShareEnvironment::install(std::make_shared<ReadLaterAccount>());
    const auto services = app::SharingPicker::availableServices();
    ASSERT_GE(services.size(), 2u);
    const auto pane = show<PrefSharingViewController>();
    const auto first = row<FormView::ShortcutCell>(*pane, services[0]->identifier());
    const auto second = row<FormView::ShortcutCell>(*pane, services[1]->identifier());
    // No alert is expected for the first service, so the count of 1 after the second attempt
    // belongs to that attempt alone.
    record(*first, key(14, U"e", command));
    EXPECT_EQ(saved(services[0]->identifier()), (std::pair<std::int64_t, std::string>{0x100000, "E"}));
    record(*second, key(14, U"e", command));
    EXPECT_EQ(asked.size(), 1u) << "another service's combination";
    // The refused row keeps its earlier state, which for a service without a recorded shortcut is
    // an empty key.
    EXPECT_EQ(second->shortcut()->keyEquivalent(), "");

    // For services the reset means no shortcut. As with a cleared command the entry stays, holding
    // {0, ""}.
    row<FormView::ButtonCell>(*pane, "reset")->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(first->shortcut()->keyEquivalent(), "");
    EXPECT_EQ(saved(services[0]->identifier()), (std::pair<std::int64_t, std::string>{0, ""}));
}

TEST_F(ShortcutPanesTest, TheScreenshotShowsARecordingRowInTheAccentColour) {
    // The appearance is fixed and its queued effects are drained before the window opens, because
    // the expected colours are compared with actual pixels.
    corekit::Appearance::setCurrent(corekit::Appearance::light());
    tarvel::test::drainMainQueue();
    const auto prefs = open();
    const auto index = prefPaneIndex("Shortcuts");
    ASSERT_TRUE(index);
    prefs->selectPane(*index);
    frames(60);
    const auto pane = shownPane<PrefShortcutsViewController>(*prefs);
    ASSERT_TRUE(pane);
    const auto panel = preferencesPanel();
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(60);
    const auto recording = row<FormView::ShortcutCell>(*pane, "subscriptions.next");
    // Recording starts only after the window is shown and settled. The frames that follow let the
    // changed row be drawn before the picture is taken.
    recording->beginEditing();
    frames(10);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, "preferences-shortcuts");
    // A width of zero means that no picture was taken; the pixel checks below would have nothing
    // to read.
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto& face = *recording->face();
    const ui::Color background = face.form.cell.background.color;
    // The accent is blended over the row's background, since a translucent colour appears in the
    // picture as that mixture and not as its raw value.
    const ui::Color accent = tarvel::test::over(corekit::CoreButton::accentColor(), background);
    const auto& recorder = *recording->shortcutControl();
    EXPECT_TRUE(tarvel::test::inkIn(shot, "the recording row's key in the accent colour",
                                    tarvel::test::inPicture(recorder, recorder.bounds(), *panel), accent));
    const auto& title = *recording->labelView();
    EXPECT_TRUE(tarvel::test::inkIn(shot, "the recording row's title in the accent colour",
                                    tarvel::test::inPicture(title, title.bounds(), *panel), accent));

    // Another row's combination, shift symbol and key, in the title colour and nowhere the accent.
    const auto sync = row<FormView::ShortcutCell>(*pane, "subscriptions.sync");
    // Makes sure the row shows the expected text before its pixels are examined, so a changed
    // default is reported as such and not as a colour error.
    ASSERT_EQ(sync->shortcutControl()->displayText(), "Shift+R");
    const ui::Rect syncKey =
        tarvel::test::inPicture(*sync->shortcutControl(), sync->shortcutControl()->bounds(), *panel);
    EXPECT_TRUE(tarvel::test::inkIn(shot, "the shortcut text Shift+R", syncKey,
                                    tarvel::test::over(face.cell.title.normal, background)));
    // Counts pixels within 0.06 of the accent in the idle row's key area. A single one would mean
    // that the recording colour spread to a row that is not recording.
    EXPECT_EQ(shot.pointsShowing(syncKey, accent, 0.06), 0) << "an idle row shows no accent";
    // Samples one point 4 in from the left edge of the key area at half height, where no glyph is
    // expected, with a tolerance of 0.04.
    EXPECT_TRUE(shot.shows("the row background beside the key", syncKey.minX() + 4, syncKey.midY(), background, 0.04));
}

TEST_F(ShortcutPanesTest, TheSharingScreenshotShowsTintedServiceIconsAndIndentedSwitches) {
    corekit::Appearance::setCurrent(corekit::Appearance::light());
    tarvel::test::drainMainQueue();
    // Installed before the window opens, because the pane takes its list of services when it is
    // built.
    app::ShareEnvironment::install(std::make_shared<ReadLaterAccount>());
    const auto prefs = open();
    const auto index = prefPaneIndex("Actions and Sharing");
    ASSERT_TRUE(index);
    prefs->selectPane(*index);
    frames(60);
    const auto pane = shownPane<PrefSharingViewController>(*prefs);
    ASSERT_TRUE(pane);
    const auto panel = preferencesPanel();
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(60);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, "preferences-sharing");
    ASSERT_GT(shot.width(), 0) << shot.error();

    const auto services = app::SharingPicker::availableServices();
    ASSERT_FALSE(services.empty());
    const auto first = row<FormView::ShortcutCell>(*pane, services.front()->identifier());
    // Both are needed below: the row for its labels and face, the image view for the icon's area
    // and tint.
    ASSERT_TRUE(first && first->imageView());
    const auto& face = *first->face();
    const ui::Color background = face.form.cell.background.color;
    const auto icon = tarvel::test::inPicture(*first->imageView(), first->imageView()->bounds(), *panel);
    EXPECT_EQ(icon.size, ui::Size(24, 24));
    // The tint is optional and is dereferenced in the next check, so a missing one has to end the
    // test here.
    ASSERT_TRUE(first->imageView()->tintColor());
    EXPECT_TRUE(tarvel::test::inkIn(shot, "the service icon in the face's tint", icon,
                                    tarvel::test::over(*first->imageView()->tintColor(), background)));
    const auto toggle = row<FormView::ToggleCell>(*pane, "toolbar-" + services.front()->identifier());
    const auto title = tarvel::test::inPicture(*toggle->labelView(), toggle->labelView()->bounds(), *panel);
    const auto serviceTitle = tarvel::test::inPicture(*first->labelView(), first->labelView()->bounds(), *panel);
    // The switch row has no icon of its own to push its title to the right, so equal left edges
    // prove that it is indented to match the service row above.
    EXPECT_DOUBLE_EQ(title.minX(), serviceTitle.minX()) << "the switch's title lines up after the icon";
}

} // namespace
} // namespace tarvel::prefs::test
