/*
 * Tests the settings panes from outside: each test stores some settings, loads a pane, works its
 * rows as a user would, and checks the stored values, the texts shown and the change notices. The
 * fixture empties the keys it lists before and after each test and takes back the hooks, so tests
 * do not see each other's choices. The order inside a test matters: settings and hooks come first,
 * then the pane, then the notice recorder, so that it records the choices and not the loading.
 * Warnings and some texts arrive through the main queue, which must be drained before they are
 * checked.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/DefaultBrowser.h"
#include "appcore/ShareEnvironment.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/FormView_TextTraitsCell.h"
#include "preferences/PrefAnimationsViewController.h"
#include "preferences/PrefAppearanceViewController.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefGeneralViewController.h"
#include "preferences/PrefGesturesViewController.h"
#include "preferences/PrefReadingViewController.h"
#include "preferences/PrefShortcutsViewController.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "store/Settings.h"

namespace tarvel::prefs::test {
namespace {

using forms::FormValue;
using forms::FormView;
using Key = Settings::Key;

// Browsers by desktop id: names, and the handlers of each content type.
class FakeBrowsers final : public app::AppInfoProvider {
public:
    // An id left out of this map has no name, which is how a test makes a browser that is listed
    // as a handler but cannot be found.
    std::map<std::string, std::string> installed;
    std::map<std::string, std::vector<std::string>> handlersByType;
    std::optional<std::string> httpsDefault;

    std::optional<std::string> applicationName(std::string_view desktopId) override {
        const auto found = installed.find(std::string(desktopId));
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> defaultApplicationName(std::string_view scheme) override {
        // Any scheme other than https gets no default, http included, so the name the pane shows
        // for the system browser can only come from the https question.
        return scheme == "https" ? httpsDefault : std::nullopt;
    }
    bool launch(std::string_view, std::string_view) override { return true; }
    bool launchDefault(std::string_view) override { return true; }
    // A type the test did not fill gets an empty list, because the map's index operator adds one
    // on first use.
    std::vector<std::string> handlers(std::string_view type) override { return handlersByType[std::string(type)]; }
};

// Every settings change notice posted while it lives.
class SettingsNotices {
public:
    // Subscribes to each key from 0 up to readingAidOpacity, so a key numbered after that one goes
    // unrecorded until the bound is moved. The callbacks hold this object's address, so it must
    // stay where it was made and not be copied or moved.
    SettingsNotices() {
        for (int k = 0; k <= static_cast<int>(Key::readingAidOpacity); ++k) {
            const auto key = static_cast<Key>(k);
            m_observations.push_back(Settings::addObserver(
                key, [this, key](const platform::Notification&) { posted.emplace_back(Settings::rawValue(key)); }));
        }
    }
    // Raw key names in the order the notices came, repeats included; tests compare the whole list
    // to prove both the order and that nothing else was posted.
    std::vector<std::string> posted;

private:
    // Declared after the list of names, so it is destroyed first and the callbacks' registrations
    // go before the list they write to.
    std::vector<platform::NotificationCenter::Observation> m_observations;
};

// Common ground for the pane tests: empty settings, a made-up set of browsers and the usual text
// size. A test changes these before it calls load(), since a pane already loaded is not expected
// to follow a value stored behind its back.
class PanesTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        // Clearing here as well as in TearDown() means a test starts from absent keys even when
        // something before it left values behind.
        for (const auto* key : kKeys)
            settings().removeObject(key);
    }
    void TearDown() override {
        for (const auto* key : kKeys)
            settings().removeObject(key);
        // The hooks and presenters that tests install capture local variables by reference. Those
        // locals are gone once the test body ends, so the hooks are taken back here before
        // anything else can call them.
        PrefGeneralViewController::setArticleListHooks({});
        PrefGeneralViewController::setWarningPresenter(nullptr);
        PrefAppearanceViewController::setHooks({});
        PrefReadingViewController::setFontChooser(nullptr);
        app::ShareEnvironment::install(nullptr);
        // The slider test moves the text size category, which is held outside the settings keys
        // cleared above, so it has to be put back on its own.
        corekit::ContentSize::setCategory(2);
        PrefsTest::TearDown();
    }
    template <typename Pane> std::shared_ptr<Pane> load() {
        auto pane = std::make_shared<Pane>();
        // Called for its effect: asking for the form view here gives every test a pane whose form
        // exists before the first row is looked up.
        pane->formView();
        return pane;
    }
    // A row without text gives an empty string, so a test can tell a stored value that matches no
    // option from one that is shown.
    static std::string valueText(const FormView::SelectCell& cell) { return cell.valueView()->text().value_or(""); }

    // The keys this fixture removes around each test. When a test begins to store under another
    // key, add it here, or this fixture will leave the value in place for the next test.
    static constexpr const char* kKeys[] = {"app.icon-badge",
                                            "browser.open-links-in-default-browser",
                                            "app.default-browser",
                                            "browser.open-links-in-background",
                                            "app.item-order",
                                            "app.item-group-by-feed",
                                            "app.item-caps-lock-mode",
                                            "app.item-confirm-read-all",
                                            "app.item-next-feed-after-read-all",
                                            "corekit.animator.configuration",
                                            "corekit.animator.text-content",
                                            "corekit.animator.list-loading",
                                            "app.appearance",
                                            "app.appearance.opaque",
                                            "appearance.classic",
                                            "app.item-thumbnails",
                                            "subscriptions-hide-starred-count",
                                            "app.item-hide-favicons",
                                            "app.item-dim-archived",
                                            "article.uses-default-font-size",
                                            "article.font-size",
                                            "app.layout",
                                            "article.auto-hide-toolbars",
                                            "article.uses-color",
                                            "article.increase-contrast",
                                            "article.font",
                                            "article.line-height",
                                            "article.max.width",
                                            "article.title.uses-system-font",
                                            "article.title.font-size-multiple",
                                            "article.title.weight",
                                            "article.title.alignment",
                                            "article.title.uppercased",
                                            "items.leading-swipe",
                                            "items.trailing-swipe",
                                            "items.pull-bottom",
                                            "article.pull-to-next-prev",
                                            "gesture.pinch-open",
                                            "gesture.pinch-close",
                                            "gesture.swipe-left",
                                            "gesture.swipe-right",
                                            "gesture.swipe-up",
                                            "gesture.swipe-down"};
    FakeBrowsers browsers;
    // Declared after the browsers it is given, so it is set up later and taken down first.
    // Swapping the two members would hand it an object that is not built yet.
    app::AppInfoProvider::Override installed{browsers};
};

TEST_F(PanesTest, GeneralShowsTheFifteenRowsWithTheirValuesOnFreshSettings) {
    const auto pane = load<PrefGeneralViewController>();
    std::vector<std::string> keys;
    for (const auto& cell : pane->formView()->cells())
        keys.push_back(cell->key());
    // Headers, spaces and notes have keys too, so this list fixes the whole order of the page and
    // not just the rows that hold a setting.
    EXPECT_EQ(keys, (std::vector<std::string>{"header-icon", "unread-count", "browser", "open-links-in-browser",
                                              "b-space", "default-browser", "open-links", "open-links-info",
                                              "article-list", "item-order", "item-group", "capslock",
                                              "article-list-mark", "read-all-confirm", "read-all-next"}));
    const std::vector<std::pair<const char*, const char*>> selects = {{"unread-count", "Red"},
                                                                      {"open-links-in-browser", "In-app browser"},
                                                                      {"default-browser", "Use system default"},
                                                                      {"item-order", "Newest first"},
                                                                      {"item-group", "Date"}};
    for (const auto& [key, text] : selects)
        EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, key)), text) << key;
    // With no value stored, only the question before marking all as read starts switched on; the
    // other switches start off.
    const std::vector<std::pair<const char*, bool>> toggles = {
        {"open-links", false}, {"capslock", false}, {"read-all-confirm", true}, {"read-all-next", false}};
    for (const auto& [key, on] : toggles)
        EXPECT_EQ(row<FormView::ToggleCell>(*pane, key)->toggle()->isOn(), on) << key;
}

// Where the desktop draws no launcher badge, General offers none.
TEST_F(PanesTest, GeneralOffersTheBadgeOnlyWhereTheDesktopDrawsIt) {
    // The variable can hold several names joined by colons, as in the first case. GNOME alone is
    // not enough for the badge, and neither is a variable that is not set.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"ubuntu:GNOME", true}, {"GNOME", false}, {"XFCE", false}, {std::nullopt, false}};
    for (const auto& [desktops, offered] : cases) {
        SCOPED_TRACE(desktops.value_or("unset"));
        // Has to stand before the pane is loaded, because the pane chooses its rows by it; it
        // lasts until the end of this round.
        tarvel::test::ScopedEnvironment shown{"XDG_CURRENT_DESKTOP", desktops};
        const auto pane = load<PrefGeneralViewController>();
        std::vector<std::string> keys;
        for (const auto& cell : pane->formView()->cells())
            keys.push_back(cell->key());
        ASSERT_FALSE(keys.empty());
        // Without the badge its header goes as well, so the browser header moves up to first
        // place. Checking only for the missing row would let an empty section pass.
        EXPECT_EQ(keys.front(), offered ? "header-icon" : "browser");
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "unread-count"), offered ? 1 : 0);
    }
}

// The rows name keys as Linux does (Ctrl+, Shift+, Caps Lock+), never by another desktop's key symbols.
TEST_F(PanesTest, NoRowNamesAKeyByASymbol) {
    std::vector<std::shared_ptr<forms::FormViewController>> panes = {
        load<PrefGeneralViewController>(),  load<PrefAppearanceViewController>(), load<PrefReadingViewController>(),
        load<PrefGesturesViewController>(), load<PrefAnimationsViewController>(), load<PrefShortcutsViewController>()};
    for (const auto& pane : panes)
        for (const auto& cell : pane->formView()->cells()) {
            std::vector<std::string> texts;
            // The two casts are tried one after the other and not as alternatives, so a row that
            // is both kinds gives its label and its chosen text. Options that are not chosen are
            // not looked at.
            if (const auto* value = dynamic_cast<const FormView::ValueCell*>(cell.get()))
                texts.push_back(value->labelView()->text().value_or(""));
            if (const auto* select = dynamic_cast<const FormView::SelectCell*>(cell.get()))
                texts.push_back(valueText(*select));
            for (const auto& text : texts)
                for (const char* symbol : {"\u2318", "\u21e7", "\u21ea", "\u2325", "\u2303"})
                    EXPECT_EQ(text.find(symbol), std::string::npos) << cell->key() << ": " << text;
        }
}

TEST_F(PanesTest, GeneralReadsAStoredOrderOfZeroAsNewestFirstAndWritesEachRowWithItsNotice) {
    // Zero is neither of the two values chosen below, 1 and -1, yet the row must still show an
    // order for it.
    settings().set(std::int64_t{0}, "app.item-order");
    int orderCalls = 0, groupingCalls = 0;
    PrefGeneralViewController::setArticleListHooks({[&] { ++orderCalls; }, [&] { ++groupingCalls; }});
    const auto pane = load<PrefGeneralViewController>();
    EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, "item-order")), "Newest first");

    // Made after the pane is loaded, so the list below holds only what the seven choices post.
    SettingsNotices notices;
    choose(*row<FormView::SelectCell>(*pane, "item-order"), 1);
    choose(*row<FormView::SelectCell>(*pane, "item-group"), 1);
    choose(*row<FormView::SelectCell>(*pane, "unread-count"), 2);
    choose(*row<FormView::SelectCell>(*pane, "open-links-in-browser"), 1);
    flip(*row<FormView::ToggleCell>(*pane, "capslock"));
    flip(*row<FormView::ToggleCell>(*pane, "open-links"));
    flip(*row<FormView::ToggleCell>(*pane, "read-all-next"));
    EXPECT_EQ(settings().integer("app.item-order"), 1);
    EXPECT_TRUE(settings().boolValue("app.item-group-by-feed"));
    EXPECT_EQ(settings().integer("app.icon-badge"), 2);
    EXPECT_TRUE(settings().boolValue("browser.open-links-in-default-browser"));
    EXPECT_TRUE(settings().boolValue("app.item-caps-lock-mode"));
    EXPECT_TRUE(settings().boolValue("browser.open-links-in-background"));
    EXPECT_TRUE(settings().boolValue("app.item-next-feed-after-read-all"));
    // One notice for each choice, in the order the choices were made. A row that wrote its key
    // twice, or posted for a neighbour, would make the lists differ.
    EXPECT_EQ(notices.posted,
              (std::vector<std::string>{"app.item-order", "app.item-group-by-feed", "app.icon-badge",
                                        "browser.open-links-in-default-browser", "app.item-caps-lock-mode",
                                        "browser.open-links-in-background", "app.item-next-feed-after-read-all"}));
    // Each hook belongs to one row: the order hook ran once for the order, the grouping hook once
    // for the grouping, and the five other choices ran neither.
    EXPECT_EQ(orderCalls, 1);
    EXPECT_EQ(groupingCalls, 1);

    // The order is 1 at this point, so going to -1 is a real change. The sign is stored as chosen.
    choose(*row<FormView::SelectCell>(*pane, "item-order"), -1);
    EXPECT_EQ(settings().integer("app.item-order"), -1) << "never 0";
}

TEST_F(PanesTest, BrowsersHandlingBothSchemesAreListedPreferredFirstThenById) {
    // One id comes twice and one is missing from the http list below. The result must hold the
    // repeated one once and leave the other out, so six entries become four.
    browsers.handlersByType["x-scheme-handler/https"] = {"org.sample.zeta.desktop",  "firefox.desktop",
                                                         "https-only.desktop",       "Google-Chrome.desktop",
                                                         "org.sample.alpha.desktop", "firefox.desktop"};
    browsers.handlersByType["x-scheme-handler/http"] = {"org.sample.alpha.desktop", "Google-Chrome.desktop",
                                                        "firefox.desktop", "org.sample.zeta.desktop"};
    // Capitals sort first; a preferred id counts whatever the case of its letters.
    EXPECT_EQ(PrefGeneralViewController::browserDesktopIds(browsers),
              (std::vector<std::string>{"Google-Chrome.desktop", "firefox.desktop", "org.sample.alpha.desktop",
                                        "org.sample.zeta.desktop"}));

    // The ids above are numbered 0 to 3 in their sorted order: Chrome 0, Firefox 1, Alpha 2, Zeta
    // 3. Chrome gets no name here, so it has a number but no entry in the menu.
    browsers.installed = {{"firefox.desktop", "Firefox"},
                          {"org.sample.alpha.desktop", "Alpha"},
                          {"org.sample.zeta.desktop", "Zeta"}}; // Chrome's entry cannot be found
    browsers.httpsDefault = "Firefox";
    settings().set(std::string("org.sample.zeta.desktop"), "app.default-browser");
    auto pane = load<PrefGeneralViewController>();
    auto browser = row<FormView::SelectCell>(*pane, "default-browser");
    // Numbering only the browsers that have names would make Zeta 2 here, and a choice would then
    // be matched to the wrong id.
    EXPECT_EQ(browser->selectedValue(), 3) << "the stored id's index: the missing browser keeps its index";
    EXPECT_EQ(valueText(*browser), "Zeta");
    EXPECT_EQ(browser->title(PrefGeneralViewController::kSystemBrowserValue), "Use system default (Firefox)");
    EXPECT_FALSE(browser->title(0)) << "no entry for a browser that cannot be found";

    // Number 1 is Firefox, although it is the first browser the menu shows. What is stored is the
    // desktop id, not the number, so the setting still holds when the list of browsers changes.
    choose(*browser, 1);
    EXPECT_EQ(settings().string("app.default-browser"), "firefox.desktop");
    choose(*browser, PrefGeneralViewController::kSystemBrowserValue);
    // Following the system is expressed by the absence of the key, so there is no special id that
    // could be mistaken for a browser.
    EXPECT_FALSE(settings().hasValue("app.default-browser")) << "the system entry removes the key";

    // The same id in capitals. Preferred ids are recognised in either case, but the stored choice
    // is not, so the row falls back to the system entry. The pane is loaded again because the
    // value was changed behind it.
    settings().set(std::string("ORG.SAMPLE.ZETA.DESKTOP"), "app.default-browser");
    pane = load<PrefGeneralViewController>();
    EXPECT_EQ(row<FormView::SelectCell>(*pane, "default-browser")->selectedValue(),
              PrefGeneralViewController::kSystemBrowserValue)
        << "a stored id matches exactly or not at all";
    EXPECT_EQ(settings().string("app.default-browser"), "ORG.SAMPLE.ZETA.DESKTOP") << "kept until a choice";
}

TEST_F(PanesTest, TurningAskBeforeOffWarnsOnlyForAShortcutWithoutModifiers) {
    std::vector<std::string> warnings;
    PrefGeneralViewController::setWarningPresenter(
        [&](const std::string& message, const std::string&) { warnings.push_back(message); });
    const auto shortcut = corekit::CoreShortcut::markAllAsRead();
    // The test rewrites the shortcut itself, which does not belong to the cleared settings keys,
    // so its flags and key are kept here and put back at the end.
    const auto flags = shortcut->modifierFlags();
    const auto key = shortcut->keyEquivalent();
    const auto pane = load<PrefGeneralViewController>();
    const auto ask = row<FormView::ToggleCell>(*pane, "read-all-confirm");

    struct Case {
        std::uint64_t modifiers;
        std::size_t warned;
    };
    // The switch starts on, and each round turns it off and on again, so the second round begins
    // from the same state. The first expects no warning, the second exactly one.
    for (const auto& c : {Case{1u << 20, 0}, Case{0, 1}}) { // with Ctrl, then with no modifier
        warnings.clear();
        shortcut->setModifierFlags(c.modifiers);
        shortcut->setKeyEquivalent("A");
        flip(*ask); // off
        EXPECT_FALSE(settings().boolValue("app.item-confirm-read-all"));
        // The warning is queued, so the list must still be empty right after the flip. Draining
        // the queue then delivers it; without that step the second case would see nothing.
        EXPECT_TRUE(warnings.empty()) << "shown later, never from inside the switch's change";
        tarvel::test::drainMainQueue();
        EXPECT_EQ(warnings.size(), c.warned) << c.modifiers;
        flip(*ask); // on again: never a warning
        tarvel::test::drainMainQueue();
        // The count is unchanged from before, which shows that switching on adds no warning even
        // when the shortcut has no modifier.
        EXPECT_EQ(warnings.size(), c.warned);
    }
    // The list was cleared at the start of the second round, so its first entry is the warning for
    // the shortcut without modifiers. The key appears alone, with nothing in front of it.
    EXPECT_EQ(warnings.front(), "The current shortcut for\n\"Mark All as Read\" is \"A\".");
    shortcut->setModifierFlags(flags);
    shortcut->setKeyEquivalent(key);
}

TEST_F(PanesTest, AnimationsRowsWriteTheEngineKeysAndPostNothing) {
    // A preset number that the row does not offer. Loading the pane must show the default for it
    // without writing over the 7.
    settings().set(std::int64_t{7}, "corekit.animator.configuration");
    const auto pane = load<PrefAnimationsViewController>();
    const auto speed = row<FormView::SelectCell>(*pane, "speed");
    EXPECT_EQ(valueText(*speed), "Default") << "an unknown preset reads as the default";
    EXPECT_EQ(settings().integer("corekit.animator.configuration"), 7) << "and stays until a choice";
    EXPECT_TRUE(row<FormView::ToggleCell>(*pane, "article")->toggle()->isOn());
    EXPECT_TRUE(row<FormView::ToggleCell>(*pane, "list")->toggle()->isOn());

    SettingsNotices notices;
    choose(*speed, 1);
    flip(*row<FormView::ToggleCell>(*pane, "article"));
    flip(*row<FormView::ToggleCell>(*pane, "list"));
    EXPECT_EQ(settings().integer("corekit.animator.configuration"), 1);
    // Checks through the engine's own reading and not only through the settings, so the row and
    // the engine must agree on the key. Both switches started on, so one flip leaves each of them
    // off.
    EXPECT_EQ(corekit::anim::Animator::Configuration::current(), 1u) << "the engine reads the choice";
    EXPECT_FALSE(corekit::anim::Animator::Configuration::textContent());
    EXPECT_FALSE(corekit::anim::Animator::Configuration::listLoading());
    // Holds for the keys the recorder observes: three changes were stored and none of them sent a
    // settings notice.
    EXPECT_TRUE(notices.posted.empty());
}

std::vector<std::string> rowKeys(forms::FormViewController& form) {
    std::vector<std::string> keys;
    for (const auto& cell : form.formView()->cells())
        keys.push_back(cell->key());
    return keys;
}

TEST_F(PanesTest, AppearanceRowsInBothLayoutsWithTheirValuesOnFreshSettings) {
    // Made directly and not with load(), which passes no arguments, because the constructor's flag
    // picks the compact layout.
    const auto compact = std::make_shared<PrefAppearanceViewController>(true);
    // An empty key stands for a plain space. The compact page has three of them in place of
    // headers and drops the three count rows, so it comes to 14 rows against 19 in the full page.
    EXPECT_EQ(rowKeys(*compact), (std::vector<std::string>{"", "style", "layout", "appearance", "appearanceOpaque",
                                                           "monochrome", "", "font-style", "font-size", "",
                                                           "thumbnails", "favicons", "text-preview", "dim-archived"}))
        << "spaces for headers, no counts";

    const auto pane = load<PrefAppearanceViewController>();
    EXPECT_EQ(rowKeys(*pane),
              (std::vector<std::string>{"general", "style", "b-space", "layout", "appearance", "appearanceOpaque",
                                        "monochrome", "font-size-header", "font-style", "font-size", "display-counts",
                                        "counts-starred-list", "counts-unread-list", "counts-allitems-list",
                                        "items-list", "thumbnails", "favicons", "text-preview", "dim-archived"}));
    const std::vector<std::pair<const char*, const char*>> selects = {{"style", "Modern"},
                                                                      {"layout", "Automatic"},
                                                                      {"appearance", "Automatic"},
                                                                      {"font-style", "Sans-serif"},
                                                                      {"thumbnails", "Medium"}};
    for (const auto& [key, text] : selects)
        EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, key)), text) << key;
    // The count and favicon switches read on while their keys are absent, since those keys say
    // what to hide. The next test shows the flip side when they are turned off.
    const std::vector<std::pair<const char*, bool>> toggles = {
        {"appearanceOpaque", false},  {"monochrome", false},          {"counts-starred-list", true},
        {"counts-unread-list", true}, {"counts-allitems-list", true}, {"favicons", true},
        {"text-preview", true},       {"dim-archived", true}};
    for (const auto& [key, on] : toggles)
        EXPECT_EQ(row<FormView::ToggleCell>(*pane, key)->toggle()->isOn(), on) << key;
}

TEST_F(PanesTest, AppearanceWritesTheThemeThumbnailsAndInvertedCountsAndReappliesTheTheme) {
    int applied = 0;
    std::vector<std::int64_t> styles;
    std::vector<std::int64_t> layouts;
    // Captured by reference in the layout hook, so changing it later changes the hook's answer
    // without installing the hooks again.
    bool hasRoot = false;
    // The hooks are given by position: the current layout, the request for a new one, the theme
    // being applied again, and the new thumbnail style. The first answers 3, which the row shows
    // as Regular although no layout is stored.
    PrefAppearanceViewController::setHooks({[] { return std::optional<std::int64_t>(3); },
                                            [&](std::int64_t layout) {
                                                layouts.push_back(layout);
                                                return hasRoot;
                                            },
                                            [&] { ++applied; }, [&](std::int64_t style) { styles.push_back(style); }});
    const auto pane = load<PrefAppearanceViewController>();
    EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, "layout")), "Regular") << "the root's layout";

    SettingsNotices notices;
    choose(*row<FormView::SelectCell>(*pane, "appearance"), PrefAppearanceViewController::kDarkClassic);
    EXPECT_EQ(settings().integer("app.appearance"), 32) << "Dark Classic, not the Classic family";
    // Counted after each of the two theme rows, so each change must apply the theme exactly once.
    EXPECT_EQ(applied, 1);
    flip(*row<FormView::ToggleCell>(*pane, "appearanceOpaque"));
    EXPECT_EQ(applied, 2);

    struct Case {
        std::int64_t chosen, style;
    };
    // The setting keeps the chosen number, while the hook gets one more: -1, 0 and 1 become styles
    // 0, 1 and 2. The first case chooses 0, which the row already shows on fresh settings, and it
    // is still stored and posted.
    for (const auto& c : {Case{0, 1}, Case{-1, 0}, Case{1, 2}}) {
        choose(*row<FormView::SelectCell>(*pane, "thumbnails"), c.chosen);
        EXPECT_EQ(settings().integer("app.item-thumbnails"), c.chosen);
        EXPECT_EQ(styles.back(), c.style) << c.chosen;
    }
    // The row says show and the key says hide, so the stored value is the opposite of the switch:
    // off stores true.
    flip(*row<FormView::ToggleCell>(*pane, "counts-starred-list"));
    EXPECT_TRUE(settings().boolValue("subscriptions-hide-starred-count")) << "off shows the count hidden";
    flip(*row<FormView::ToggleCell>(*pane, "favicons"));
    EXPECT_TRUE(settings().boolValue("app.item-hide-favicons"));

    // The hook is asked first and its answer decides. It says false here, so the choice is neither
    // stored nor posted, and the second choice goes through once there is a root.
    choose(*row<FormView::SelectCell>(*pane, "layout"), 4);
    EXPECT_FALSE(settings().hasValue("app.layout")) << "no root: nothing stored";
    hasRoot = true;
    choose(*row<FormView::SelectCell>(*pane, "layout"), 2);
    EXPECT_EQ(settings().integer("app.layout"), 2);
    EXPECT_EQ(layouts, (std::vector<std::int64_t>{4, 2}));
    // Layout appears once although the hook was called twice, and thumbnails three times, once for
    // each case above.
    EXPECT_EQ(notices.posted,
              (std::vector<std::string>{"app.appearance", "app.appearance.opaque", "app.item-thumbnails",
                                        "app.item-thumbnails", "app.item-thumbnails",
                                        "subscriptions-hide-starred-count", "app.item-hide-favicons", "app.layout"}));
}

TEST_F(PanesTest, TheTextSizeSliderSetsTheCategoryAndTheDefaultArticleSize) {
    struct Case {
        std::optional<bool> usesDefault;
        bool writesArticleSize;
    };
    // With no stored value the article follows the default size, just as with a stored true. Only
    // a stored false keeps the slider away from the article's own size.
    for (const auto& c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
        settings().removeObject("article.font-size");
        if (c.usesDefault)
            settings().set(*c.usesDefault, "article.uses-default-font-size");
        else
            settings().removeObject("article.uses-default-font-size");
        // The slide at the end of a round leaves the category at 6, so each round has to go back
        // to 2 or the slider would already stand where it is being moved.
        corekit::ContentSize::setCategory(2);
        const auto pane = load<PrefAppearanceViewController>();
        const auto slider = row<FormView::SliderCell>(*pane, "font-size");
        ASSERT_TRUE(slider);
        auto window = ui::Window::create(ui::Rect(0, 0, 400, 900));
        window->setContentView(pane->view());
        pane->view()->setFrame(window->contentView()->bounds());
        pane->formView()->layoutCells(400);
        // Slider positions and categories are numbered differently: position 8 gives category 6.
        slide(*slider, 8); // XXXL, the last position
        EXPECT_EQ(corekit::ContentSize::category(), 6);
        // The expected size is asked for after the slide, so it is the title3 size in the new
        // category and not the one the round began with.
        if (c.writesArticleSize)
            EXPECT_EQ(settings().object("article.font-size"),
                      platform::PropertyValue(corekit::fonts::preferredFont("title3")->pointSize()));
        else
            EXPECT_FALSE(settings().hasValue("article.font-size")) << "an article of its own size keeps it";
    }
}

// The label the slider shows at its knob.
std::string knobLabel(const FormView::SliderCell& cell) {
    // The slider's value is a floating-point position. Rounding gives the nearest label, so 2.9999
    // picks label 3, where cutting off the fraction would pick label 2.
    const auto& slider = *cell.slider();
    return slider.valueLabels->at(static_cast<std::size_t>(std::lround(slider.doubleValue())));
}

// The reading pane in a window, so that its sliders can be dragged.
struct ShownReading {
    // The window comes from its own initialiser before this body runs, so it can be used here. The
    // rows are laid out at 400, the window's width, and the window is 1200 high.
    explicit ShownReading(bool compact = false) : pane(std::make_shared<PrefReadingViewController>(compact)) {
        window->setContentView(pane->view());
        pane->view()->setFrame(window->contentView()->bounds());
        pane->formView()->layoutCells(400);
    }
    std::shared_ptr<PrefReadingViewController> pane;
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 400, 1200));
};

TEST_F(PanesTest, ReadingShowsItsDefaultsOnAnEmptyDomain) {
    ShownReading shown;
    auto& pane = *shown.pane;
    for (const auto* key : {"autohide-toolbars", "color-link", "increase-contrast", "uses-system-font"})
        EXPECT_FALSE(row<FormView::ToggleCell>(pane, key)->toggle()->isOn()) << key;
    EXPECT_EQ(valueText(*row<FormView::SelectCell>(pane, "font")), "Default");
    EXPECT_TRUE(row<FormView::ToggleCell>(pane, "use-default-font")->toggle()->isOn());
    const auto size = row<FormView::SliderCell>(pane, "font-size");
    EXPECT_FALSE(size->slider()->isEnabled()) << "the default size is not the user's to move";
    // The row shows the size rounded to whole points, while the size stored for the article is not
    // rounded, as the slider test below checks.
    EXPECT_EQ(size->value(), FormValue(std::round(corekit::fonts::preferredFont("title3")->pointSize())));
    EXPECT_EQ(knobLabel(*row<FormView::SliderCell>(pane, "line-height")), "1.5");
    EXPECT_EQ(knobLabel(*row<FormView::SliderCell>(pane, "max-width")), "\u2630");
    EXPECT_EQ(row<FormView::SliderCell>(pane, "title-size")->value(), FormValue(2.0));
    EXPECT_EQ(row<FormView::TextTraitsCell>(pane, "title-traits")->traits(), corekit::String::Traits{});

    // The temporary and its window are gone after this statement; the shared pointer keeps the
    // pane itself, which is enough to read its rows and bar items.
    const auto compact = ShownReading(true).pane;
    const auto keys = rowKeys(*compact);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"appearance", "appearanceOpaque", ""}))
        << "the theme rows first, a space for the header";
    EXPECT_EQ(row<FormView::SliderCell>(*compact, "font-size")->labelView()->text(), "Text size");
    EXPECT_EQ(compact->navigationBarItemIdentifiers(), (std::vector<std::string>{"title.compact", "close.*"}));
    EXPECT_EQ(pane.navigationBarItemIdentifiers(),
              (std::vector<std::string>{"navback.*", "title.reading", "dummy.reading"}))
        << "outside a navigation";
}

TEST_F(PanesTest, ReadingSlidersAndSwitchesWriteTheirKeysAndTheArticleNotice) {
    // Stored as 20 but shown as -15: the label at the knob is not the stored number, so the tests
    // compare the two separately.
    settings().set(std::int64_t{20}, "article.max.width");
    ShownReading shown;
    auto& pane = *shown.pane;
    const auto width = row<FormView::SliderCell>(pane, "max-width");
    EXPECT_EQ(knobLabel(*width), "-15");

    SettingsNotices notices;
    flip(*row<FormView::ToggleCell>(pane, "autohide-toolbars"));
    // The toolbar setting stands apart from the article's own: it posts its key and no general
    // article notice, unlike the width that follows.
    EXPECT_EQ(notices.posted, std::vector<std::string>{"article.auto-hide-toolbars"}) << "the bars' key alone";
    notices.posted.clear();
    slide(*width, 30); // 50
    EXPECT_EQ(settings().integer("article.max.width"), 50);
    ASSERT_GE(notices.posted.size(), 2u);
    // A drag may report more than once on its way, so only the last two notices are compared. The
    // size check before it makes sure that there are two to take.
    EXPECT_EQ(std::vector<std::string>(notices.posted.end() - 2, notices.posted.end()),
              (std::vector<std::string>{"article.max.width", "article.any"}));

    // The size row follows the switch: enabled only while the default size is off.
    const auto size = row<FormView::SliderCell>(pane, "font-size");
    // The switch starts on. Turning it off unlocks the slider and stores the default size as the
    // starting point, so the article does not jump before the user moves anything.
    flip(*row<FormView::ToggleCell>(pane, "use-default-font"));
    EXPECT_TRUE(size->slider()->isEnabled());
    EXPECT_FALSE(settings().boolValue("article.uses-default-font-size"));
    EXPECT_DOUBLE_EQ(settings().doubleValue("article.font-size"), corekit::fonts::preferredFont("title3")->pointSize());
    slide(*size, 11); // 20 points
    EXPECT_DOUBLE_EQ(settings().doubleValue("article.font-size"), 20);
    // Turning it on again must replace the 20 points chosen by hand with the default size, and not
    // just lock the slider at 20.
    flip(*row<FormView::ToggleCell>(pane, "use-default-font"));
    EXPECT_FALSE(size->slider()->isEnabled());
    EXPECT_DOUBLE_EQ(settings().doubleValue("article.font-size"), corekit::fonts::preferredFont("title3")->pointSize())
        << "back on, the default size again";
}

TEST_F(PanesTest, ReadingTitleTraitsWriteOnlyWhatChangedAndResetKeepsColoredLinks) {
    ShownReading shown;
    auto& pane = *shown.pane;
    const auto traits = row<FormView::TextTraitsCell>(pane, "title-traits");
    auto changed = traits->traits();
    changed.alignment = corekit::TextAlignment::center;
    // Setting the traits changes what the row holds. The store and the notices checked below come
    // with reportChange(), which runs after the recorder is in place.
    traits->setTraits(changed);
    SettingsNotices notices;
    traits->reportChange(); // what a click on a segment runs
    EXPECT_EQ(settings().integer("article.title.alignment"), 1);
    // Writing all the traits at once would also store the weight and the capitals, and the article
    // would then no longer follow their defaults. Only the alignment differs, so only its key
    // appears.
    EXPECT_FALSE(settings().hasValue("article.title.weight")) << "an unchanged weight stays absent";
    EXPECT_FALSE(settings().hasValue("article.title.uppercased"));
    EXPECT_EQ(notices.posted, (std::vector<std::string>{"article.title.alignment", "article.any"}));

    flip(*row<FormView::ToggleCell>(pane, "color-link"));
    flip(*row<FormView::ToggleCell>(pane, "increase-contrast"));
    slide(*row<FormView::SliderCell>(pane, "line-height"), 10); // 2.2
    EXPECT_DOUBLE_EQ(settings().doubleValue("article.line-height"), 2.2);
    // Three article keys and the link colour are set by now. The reset removes the keys instead of
    // writing default values into them, and leaves the link colour as the one exception.
    pane.resetToDefaults();
    EXPECT_TRUE(settings().boolValue("article.uses-color")) << "colored links keep their value";
    EXPECT_FALSE(settings().hasValue("article.increase-contrast"));
    EXPECT_FALSE(settings().hasValue("article.line-height"));
    EXPECT_FALSE(settings().hasValue("article.title.alignment"));
    // The same rows are read again without loading the pane anew, so the reset must also bring the
    // rows on screen in line with the settings.
    EXPECT_TRUE(row<FormView::ToggleCell>(pane, "color-link")->toggle()->isOn());
    EXPECT_FALSE(row<FormView::ToggleCell>(pane, "increase-contrast")->toggle()->isOn());
    EXPECT_EQ(knobLabel(*row<FormView::SliderCell>(pane, "line-height")), "1.5");
    EXPECT_EQ(traits->traits(), corekit::String::Traits{});
}

TEST_F(PanesTest, ReadingStoresAFamilyFromTheChooserByName) {
    std::function<void(std::string)> answer;
    // Keeps the callback instead of answering at once, like a dialog left open, so the test can
    // look at the settings between the question and the answer.
    PrefReadingViewController::setFontChooser(
        [&](PrefReadingViewController&, std::function<void(std::string)> chosen) { answer = std::move(chosen); });
    ShownReading shown;
    auto& pane = *shown.pane;
    const auto font = row<FormView::SelectCell>(pane, "font");
    // The list entries are numbered from 0, so the list's length is the first free number and
    // stands for a family chosen by name.
    const auto custom = static_cast<std::int64_t>(PrefReadingViewController::fontEntries().size());
    choose(*font, custom);
    ASSERT_TRUE(answer) << "the chooser is asked";
    EXPECT_FALSE(settings().hasValue("article.font")) << "nothing stored before a choice";
    // Answers for the user. The family is stored and the row shows its name in place of the entry
    // that opened the chooser.
    answer("DejaVu Serif");
    EXPECT_EQ(settings().string("article.font"), "DejaVu Serif");
    EXPECT_EQ(valueText(*font), "DejaVu Serif");

    choose(*font, 3);
    EXPECT_EQ(settings().string("article.font"), "serif") << "the system serif as the web view's generic";

    // Now the other way round: the family is already stored when the pane is made, and the chooser
    // plays no part.
    settings().set(std::string("DejaVu Sans Mono"), "article.font");
    ShownReading again;
    const auto other = row<FormView::SelectCell>(*again.pane, "font");
    EXPECT_EQ(other->selectedValue(), custom) << "a family outside the list is a custom one";
    // The entry is selected at once, but its text is set through the main queue, so reading it
    // before draining could give another text.
    tarvel::test::drainMainQueue();
    EXPECT_EQ(valueText(*other), "DejaVu Sans Mono") << "shown by name once the rows stand";
}

} // namespace
} // namespace tarvel::prefs::test

namespace tarvel::prefs::test {
namespace {

class ReadLaterAccounts final : public app::ShareEnvironment {
public:
    // The test keeps a pointer to the installed object and changes this flag between loads, with
    // no need to install it again.
    bool pocket = false;
    bool hasPocketAccount() override { return pocket; }
};

// Copies values and titles out of the popup, so the result can be walked after the pointer to the
// row is gone. Separators come along with their own value.
std::vector<std::pair<std::int64_t, std::string>> optionsOf(const FormView::SelectCell& cell) {
    std::vector<std::pair<std::int64_t, std::string>> options;
    for (const auto& option : cell.popup()->optionsArray)
        options.emplace_back(option.value, option.title);
    return options;
}

TEST_F(PanesTest, GesturesShowTheirDefaultsOnAnEmptyDomain) {
    const auto pane = load<PrefGesturesViewController>();
    EXPECT_EQ(rowKeys(*pane),
              (std::vector<std::string>{"article-list", "article-list-swipe-leading", "article-list-swipe-trailing",
                                        "before-article-list-pull", "article-list-pull", "article-viewer",
                                        "article-viewer-pull", "pinch", "pinch-open", "pinch-close", "swipe",
                                        "swipe-left", "swipe-right", "swipe-up", "swipe-down", "info"}));
    const std::pair<const char*, const char*> shown[] = {
        {"article-list-swipe-leading", "None"}, {"article-list-swipe-trailing", "None"},
        {"article-list-pull", "None"},          {"pinch-open", "Toggle Reader View"},
        {"pinch-close", "Toggle Reader View"},  {"swipe-left", "Previous Subscription"},
        {"swipe-right", "Next Subscription"},   {"swipe-up", "Next Item"},
        {"swipe-down", "Previous Item"}};
    for (const auto& [key, text] : shown)
        EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, key)), text) << key;
    EXPECT_TRUE(row<FormView::ToggleCell>(*pane, "article-viewer-pull")->toggle()->isOn());
    // The defaults above are worked out when the pane is shown and are not written down, so an
    // absent key still means that the user has made no choice.
    EXPECT_FALSE(settings().hasValue("gesture.swipe-down")) << "showing a default stores nothing";
}

TEST_F(PanesTest, GestureChoicesStoreTheirActionStrings) {
    const auto services = app::SharingPicker::availableServices();
    // The case for swipe-up below takes the last service, which an empty list does not have, so
    // the test stops here if there is none.
    ASSERT_FALSE(services.empty());
    const auto pane = load<PrefGesturesViewController>();
    const auto down = row<FormView::SelectCell>(*pane, "swipe-down");

    // Every selectable value is the index of its action; separators are never stored.
    const auto choices = gestureChoices(corekit::GestureHandler::defaultActions());
    // Counts the selectable options only. Their values must run 0, 1, 2 without a gap, and the
    // last check ties their number to the list of actions, so each value can be used as an index
    // into it.
    std::int64_t expected = 0;
    for (const auto& option : choices.options)
        if (option.value != FormView::SelectCell::Option::separatorValue) {
            EXPECT_EQ(option.value, expected++) << option.title;
        }
    EXPECT_EQ(static_cast<std::size_t>(expected), choices.actions.size());
    EXPECT_EQ(choices.options[1].value, FormView::SelectCell::Option::separatorValue) << "after No action";

    // Looks an option up by the title a user sees and returns the first match. Both returns must
    // have the same type for the lambda to compile, hence the typed -1.
    const auto valueOf = [&](const FormView::SelectCell& cell, const std::string& title) {
        for (const auto& [value, text] : optionsOf(cell))
            if (text == title)
                return value;
        ADD_FAILURE() << "no option " << title;
        return std::int64_t{-1};
    };
    // What is stored is a string with a prefix for its kind, either shortcut or service, followed
    // by the identifier. It is compared letter for letter, and it does not depend on the option's
    // place in the menu.
    const struct {
        const char* row;
        std::string title;
        std::string stored;
    } cases[] = {
        {"swipe-down", "No action", "no-action"},
        {"swipe-left", "Sync All Accounts", "shortcut.acounts.sync-all"},
        {"swipe-right", "Sync Current Account", "shortcut." + corekit::CoreShortcut::syncSubscription()->identifier()},
        {"pinch-close", "Toggle Bionic Reader View",
         "shortcut." + corekit::CoreShortcut::toggleReadingAidView()->identifier()},
        {"swipe-up", services.back()->title(), "service." + services.back()->identifier()},
    };
    for (const auto& c : cases) {
        const auto cell = row<FormView::SelectCell>(*pane, c.row);
        // The row's key is also the gesture's name: swipe-left is stored under gesture.swipe-left,
        // and the handler is asked for swipe-left.
        choose(*cell, valueOf(*cell, c.title));
        EXPECT_EQ(settings().string(std::string("gesture.") + c.row).value_or(""), c.stored) << c.row;
        EXPECT_EQ(corekit::GestureHandler::shared().action(c.row), c.stored) << "the handler reads the choice";
    }
    // No action is a stored choice of its own. Removing the key instead would bring back the
    // default, which for this gesture is the previous item.
    EXPECT_EQ(corekit::GestureHandler::shared().action("swipe-down"), "no-action") << "the default no longer applies";
    EXPECT_FALSE(settings().hasValue("gesture.pinch-open")) << "other gestures untouched";
}

TEST_F(PanesTest, AGestureActionNoLongerOfferedShowsNoActionAndStaysStored) {
    // A service that is not on offer. The row cannot name it and shows no action, but loading must
    // not replace the stored string, so the choice can count again if the service returns.
    settings().set(std::string("service.com.example.gone"), "gesture.swipe-up");
    const auto pane = load<PrefGesturesViewController>();
    EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, "swipe-up")), "No action");
    EXPECT_EQ(settings().string("gesture.swipe-up").value_or(""), "service.com.example.gone");
}

TEST_F(PanesTest, SwipeChoicesKeepTheirValuesWhetherPocketIsThereOrNot) {
    auto accounts = std::make_shared<ReadLaterAccounts>();
    app::ShareEnvironment::install(accounts);
    for (const bool pocket : {true, false}) {
        accounts->pocket = pocket;
        // Loaded anew in each round, because the options are checked as they stand for the flag's
        // current value.
        const auto pane = load<PrefGesturesViewController>();
        for (const char* key : {"article-list-swipe-leading", "article-list-swipe-trailing"}) {
            std::vector<std::int64_t> values;
            for (const auto& [value, title] : optionsOf(*row<FormView::SelectCell>(*pane, key))) {
                values.push_back(value);
                if (value == 12) {
                    EXPECT_EQ(title, "Add to Pocket");
                }
            }
            // Reading List (13) depends on the desktop; the rest are fixed.
            values.erase(std::remove(values.begin(), values.end(), 13), values.end());
            // The values are fixed numbers and not places in the menu: without Pocket, 19 is the
            // fourth option and still 19. Numbering by place would give stored choices a new
            // meaning when the account goes.
            const std::vector<std::int64_t> expected =
                pocket ? std::vector<std::int64_t>{0, 1, 2, 12, 19} : std::vector<std::int64_t>{0, 1, 2, 19};
            EXPECT_EQ(values, expected) << key << " pocket " << pocket;
        }
    }
}

TEST_F(PanesTest, ArticleListAndViewerRowsWriteTheirKeysAndPostTheirNotices) {
    // 12 is the Pocket choice, and no share environment with such an account is installed here, so
    // the row has no option to match it.
    settings().set(std::int64_t{12}, "items.leading-swipe");
    const auto pane = load<PrefGesturesViewController>();
    EXPECT_EQ(valueText(*row<FormView::SelectCell>(*pane, "article-list-swipe-leading")), "")
        << "a value not offered shows nothing";
    EXPECT_EQ(settings().integer("items.leading-swipe"), 12) << "and stays until a choice";

    SettingsNotices notices;
    choose(*row<FormView::SelectCell>(*pane, "article-list-swipe-leading"), 2);
    choose(*row<FormView::SelectCell>(*pane, "article-list-swipe-trailing"), 1);
    choose(*row<FormView::SelectCell>(*pane, "article-list-pull"), 2);
    flip(*row<FormView::ToggleCell>(*pane, "article-viewer-pull"));
    EXPECT_EQ(settings().integer("items.leading-swipe"), 2);
    EXPECT_EQ(settings().integer("items.trailing-swipe"), 1);
    EXPECT_EQ(settings().integer("items.pull-bottom"), 2);
    // Checked before the value, because a false could also come from a key that is not there. The
    // switch starts on, so turning it off has to leave an explicit false.
    ASSERT_TRUE(settings().hasValue("article.pull-to-next-prev"));
    EXPECT_FALSE(settings().boolValue("article.pull-to-next-prev"));
    EXPECT_EQ(notices.posted, (std::vector<std::string>{"items.leading-swipe", "items.trailing-swipe",
                                                        "items.pull-bottom", "article.pull-to-next-prev"}));
}

TEST_F(PanesTest, TheGesturesPaneIsInTheRegistry) {
    // Goes through the registry by name and not by the class, so it also covers the entry that the
    // settings window would use to make the pane.
    const auto index = prefPaneIndex("Gestures");
    ASSERT_TRUE(index);
    const auto& pane = prefPanes()[*index];
    // The maker is checked before it is called, so an entry without one ends the test here with a
    // failure instead of an empty call.
    ASSERT_TRUE(pane.make);
    EXPECT_TRUE(pane.make());
}

} // namespace
} // namespace tarvel::prefs::test
