/*
 * Exercises the picker that offers one sharing list as toolbar items, as a filled menu, as a
 * rebuilt context menu and as a popover. Toolbar ids are service ids with "service." in front, and
 * perform() takes such an id back. The tests change fake accounts, browsers and settings, let the
 * picker rebuild its list, then read titles or ids and the logs the entries write to. The popover
 * goes through an installed presenter and arrives one main-queue turn after the request, so that
 * test drains the queue before looking.
 */
#include <gtest/gtest.h>

#include "appcore/SharingPicker.h"
#include "appcore/tests/SharingTestSupport.h"
#include "corekit/controls/CoreShortcut.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/ContextMenuRequest.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"

namespace tarvel::app {
namespace {

// Stands in for the popover's user interface: it keeps what it was asked to show and the callback
// through which a choice is reported, so a test can make the choice itself.
class PickerPresenter final : public SharingPicker::Presenter {
public:
    std::vector<SharingPicker::Popover> shown;
    // Empty until the first popover is shown, and replaced by each later one. Calling it before
    // that throws std::bad_function_call.
    std::function<void(const std::shared_ptr<SharingService>&)> chosen;
    void showPopover(SharingPicker::Popover popover,
                     std::function<void(const std::shared_ptr<SharingService>&)> choose) override {
        shown.push_back(std::move(popover));
        chosen = std::move(choose);
    }
};

// Writes each separator as "-" whatever its own title is, so menus can be compared with plain
// string lists.
std::vector<std::string> titles(const ui::Menu& menu) {
    std::vector<std::string> result;
    for (const auto& item : menu.items())
        result.push_back(item->isSeparatorItem() ? "-" : item->title());
    return result;
}

class SharingPickerTest : public test::SharingTest {
protected:
    void TearDown() override {
        // The presenter is static and would otherwise stay installed for the next test. It is
        // removed before the base fixture takes down its own state.
        SharingPicker::setPresenter(nullptr);
        test::SharingTest::TearDown();
    }
    // Member initializers run when the fixture is constructed, before SetUp and the test body. The
    // picker therefore exists before a test sets its accounts and browsers, which is why some
    // tests have to trigger a rebuild explicitly.
    std::shared_ptr<SharingPicker> picker = SharingPicker::create({});
    std::shared_ptr<ui::Window> window;
};

TEST_F(SharingPickerTest, ToolbarServicesFollowTheListOrderNotTheStoredOrder) {
    apps.installed = {{"firefox.desktop", "Firefox"}};
    environment->readLater = true;
    // The browser is stored first but comes out last, after Copy Link and Read Later. The fakes
    // above must be set before this call, because the settings change is what rebuilds the list
    // from them.
    Settings::setToolbarSharingServices({"com.tarvelapp.browser.org.mozilla.firefox", "com.tarvelapp.internal.CopyLink",
                                         "com.tarvelapp.internal.ReadLater", "com.tarvelapp.internal.Pocket",
                                         "org.example.gone"});
    EXPECT_EQ(
        picker->toolbarServices(),
        (std::vector<std::string>{"service.com.tarvelapp.internal.CopyLink", "service.com.tarvelapp.internal.ReadLater",
                                  "service.com.tarvelapp.browser.org.mozilla.firefox"}))
        << "the settings change rebuilt the list; Pocket has no account and the unknown id no service";
    // A narrower view of the same toolbar entries that keeps just the browsers.
    EXPECT_EQ(picker->toolbarBrowserServices(),
              std::vector<std::string>{"service.com.tarvelapp.browser.org.mozilla.firefox"});

    environment->pocket = true;
    // Setting the flag on the fake tells nobody, so the picker has to be notified before Pocket
    // can appear.
    picker->sharingServiceToolbarItemsDidChange(); // what the accounts column calls on an account change
    // Copy Link is stored and listed among all toolbar services, but it does not count as one of
    // the internal ones here.
    EXPECT_EQ(picker->toolbarInternalServices(), (std::vector<std::string>{"service.com.tarvelapp.internal.ReadLater",
                                                                           "service.com.tarvelapp.internal.Pocket"}));
    // An id that begins with Pocket removes the Pocket entry, so an article is not offered to the
    // account it already belongs to.
    EXPECT_EQ(picker->toolbarInternalServicesExceptCurrentAccount(std::string("Pocket/u1")),
              std::vector<std::string>{"service.com.tarvelapp.internal.ReadLater"});
}

TEST_F(SharingPickerTest, TheReadLaterEntryJoinsTheToolbarUntilASavedSetLeavesItOut) {
    environment->readLater = true;
    // No set has been saved yet, and the entry still appears on the strength of the account alone.
    picker->sharingServiceToolbarItemsDidChange();
    EXPECT_EQ(picker->toolbarServices(), std::vector<std::string>{"service.com.tarvelapp.internal.ReadLater"});
    // The saved set first holds the id and then loses it. After the second call the entry is gone
    // although the account is still switched on, so a saved choice outweighs the default.
    Settings::setToolbarSharingServices({"com.tarvelapp.internal.ReadLater"});
    Settings::setToolbarSharingServices({});
    EXPECT_TRUE(picker->toolbarServices().empty());
}

TEST_F(SharingPickerTest, PerformByIdentifierCopiesTheLinkAndIgnoresUnknownIds) {
    picker->perform("service.com.tarvelapp.internal.CopyLink", {ShareItem::address("https://example.com/a")});
    EXPECT_EQ(environment->clipboard, "https://example.com/a");
    // Copying has already written a call to this log, so it is emptied before checking that the
    // next two ids leave no trace.
    environment->calls.clear();
    picker->perform("service.com.tarvelapp.internal.Nothing", {ShareItem::address("https://example.com/b")});
    // This id is given without the "service." prefix, unlike the one above; it must be ignored
    // just as quietly.
    picker->perform("com.tarvelapp.internal.Pocket", {ShareItem::address("https://example.com/b")});
    EXPECT_TRUE(environment->calls.empty()) << "no Pocket account: no such service";
}

TEST_F(SharingPickerTest, PerformSetsASubjectOnSystemServices) {
    // Registered after the picker was created and with no explicit refresh, so perform() has to
    // find services that arrived later than the picker did.
    test::registerFakeSystemService("org.example.share", systemLog);
    picker->perform("service.org.example.share", {ShareItem::address("https://example.com/a")}, "A title");
    ASSERT_EQ(systemLog.size(), 1u);
    EXPECT_EQ(systemLog[0].items, std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(systemLog[0].subject, "A title");
}

TEST_F(SharingPickerTest, FilledMenuKeepsSeparatorsAndItemsPerformTheirService) {
    environment->instapaper = true;
    auto menu = ui::Menu::create();
    // fill() replaces the contents: this item must be gone from the titles below.
    menu->addItem(ui::MenuItem::create("stale"));
    picker->fill(*menu, std::string("Feedbin/u/1"), std::string("T"), {ShareItem::address("https://example.com/a")},
                 false);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Copy Link", "-", "Add to Instapaper", "-", "-"}));
    // Index 2 counts the separator: Copy Link is 0, "-" is 1 and Add to Instapaper is 2. The
    // recorded call carries the item id given to fill().
    EXPECT_TRUE(menu->performActionForItemAt(2));
    EXPECT_EQ(environment->calls, std::vector<std::string>{"instapaper Feedbin/u/1 https://example.com/a"});
}

TEST_F(SharingPickerTest, MenuItemsCarryTheKeyRecordedForTheirService) {
    // Shortcuts are looked up by the plain service id, without the toolbar prefix.
    auto shortcut = corekit::CoreShortcut::sharingServiceShortcut("com.tarvelapp.internal.CopyLink", "Copy Link");
    shortcut->setKeyEquivalent("K");
    shortcut->setModifierFlags(0x100000);
    auto menu = ui::Menu::create();
    picker->fill(*menu, std::nullopt, std::nullopt, {ShareItem::address("https://example.com/a")}, false);
    // Recorded as "K" but carried by the menu item as "k". The modifier mask passes through
    // unchanged, so the upper case letter must not be read as an extra Shift.
    EXPECT_EQ(menu->itemAt(0)->keyEquivalent(), "k");
    EXPECT_EQ(menu->itemAt(0)->keyEquivalentModifierMask(), 0x100000u);
    // Clears the recorded key again so that it does not stay behind for tests that run later.
    shortcut->setKeyEquivalent("");
    shortcut->setModifierFlags(0);
}

// The function is static and gets no items, so this list depends only on the accounts, browsers
// and registered services set up here. The app's entries come first, then the system service for
// mail, then the browser.
TEST_F(SharingPickerTest, AvailableServicesAreTheWebAddressListWithoutSeparators) {
    environment->pocket = true;
    apps.installed = {{"microsoft-edge.desktop", "Edge"}};
    SystemSharingRegistry::shared().registerProductServices();
    test::registerFakeSystemService(std::string(kSystemReadingListServiceId), systemLog);
    EXPECT_EQ(test::identifiers(SharingPicker::availableServices()),
              (std::vector<std::string>{"com.tarvelapp.internal.CopyLink", "com.tarvelapp.internal.Pocket",
                                        "com.tarvelapp.internal.ReadingList", "com.tarvelapp.system.mail.compose",
                                        "com.tarvelapp.browser.com.microsoft.edgemac"}));
}

TEST_F(SharingPickerTest, ContextMenuOverSelectedTextStaysAsItWas) {
    auto view = std::make_shared<test::ContextView>();
    auto menu = ui::Menu::create();
    // The plain "Copy" item marks a menu over selected text. The link test further down also has a
    // "Look Up" item but no "Copy", and there the menu is replaced.
    for (auto title : {"Copy", "Look Up “word”", "Inspect Element"})
        menu->addItem(ui::MenuItem::create(title));
    picker->rebuildContextMenu(*menu, view, ui::Event{}, {ShareItem::address("https://example.com/a")}, std::nullopt,
                               std::nullopt);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"Copy", "Look Up “word”", "Inspect Element"}));

    // The web view's own items come with their stock action as tag and no label.
    auto webMenu = ui::Menu::create();
    auto copy = ui::MenuItem::create("context-menu-action-14");
    // With a title that says nothing, the tag is what identifies the copy item. Without it this
    // menu could not be told from one without a selection.
    copy->setTag(ui::kContextMenuCopyTag);
    webMenu->addItem(copy);
    webMenu->addItem(ui::MenuItem::create("context-menu-action-4"));
    picker->rebuildContextMenu(*webMenu, view, ui::Event{}, {ShareItem::address("https://example.com/a")}, std::nullopt,
                               std::nullopt);
    EXPECT_EQ(titles(*webMenu), (std::vector<std::string>{"context-menu-action-14", "context-menu-action-4"}));
}

TEST_F(SharingPickerTest, ContextMenuOverALinkBecomesTheSharingMenuWithTheKeptSystemItems) {
    auto view = std::make_shared<test::ContextView>();
    ui::ContextMenuRequest request;
    request.menu = ui::Menu::create();
    for (auto title : {"Open Link", "Copy Link Address", "Look Up “x”", "Speech", "Inspect Element"})
        request.menu->addItem(ui::MenuItem::create(title));
    request.linkUri = "https://example.com/linked";
    picker->rebuildContextMenu(request, *view, {});
    // Of the five original items only Look Up and Speech survive, placed after the sharing
    // entries. The link items and Inspect Element are dropped.
    EXPECT_EQ(titles(*request.menu), (std::vector<std::string>{"Copy Link", "-", "-", "Look Up “x”", "Speech"}));
    EXPECT_TRUE(request.menu->performActionForItemAt(0));
    EXPECT_EQ(environment->clipboard, "https://example.com/linked");
    // The request is read through lock(), so it does not own the view. The local pointer keeps the
    // view alive for this check.
    EXPECT_EQ(picker->request().view.lock(), view);
}

// Over an address the address alone is shared; over none an article's page shares the article with its id and
// title, which never go with another address.
TEST_F(SharingPickerTest, TheWebViewSeamSharesTheAddressUnderThePointerElseTheArticle) {
    const corekit::SharingServicePicker::Article article{
        .link = "https://example.com/article", .itemId = "Local/u/7", .itemTitle = "An article"};
    struct Case {
        const char* name;
        std::optional<std::string> linkUnderPointer;
        corekit::SharingServicePicker::Article article;
        // Also tells the loop which checks apply: an empty value means the menu must come back
        // untouched and nothing is performed.
        std::optional<std::string> shared; // none: the menu stays WebKit's
        std::optional<std::string> itemId;
        std::optional<std::string> itemTitle;
    };
    const Case cases[] = {
        {"a link in an article", "https://example.com/linked", article, "https://example.com/linked", {}, {}},
        {"nothing under the pointer in an article",
         {},
         article,
         "https://example.com/article",
         "Local/u/7",
         "An article"},
        {"nothing under the pointer elsewhere", {}, {}, {}, {}, {}},
    };
    auto view = std::make_shared<test::ContextView>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that an address copied by the previous one cannot satisfy the
        // check.
        environment->clipboard.reset();
        ui::ContextMenuRequest request;
        request.menu = ui::Menu::create();
        for (auto title : {"Back", "Reload", "Look Up “x”"})
            request.menu->addItem(ui::MenuItem::create(title));
        request.linkUri = c.linkUnderPointer;
        picker->rebuildContextMenu(request, *view, c.article);
        if (!c.shared) {
            EXPECT_EQ(titles(*request.menu), (std::vector<std::string>{"Back", "Reload", "Look Up “x”"}));
            continue;
        }
        ASSERT_EQ(titles(*request.menu).front(), "Copy Link");
        EXPECT_EQ(titles(*request.menu).back(), "Look Up “x”");
        EXPECT_TRUE(request.menu->performActionForItemAt(0));
        EXPECT_EQ(environment->clipboard, c.shared);
        // Both values are compared even when empty, which catches an id or title left over in the
        // picker from an earlier menu.
        EXPECT_EQ(picker->request().itemId, c.itemId);
        EXPECT_EQ(picker->request().itemTitle, c.itemTitle);
    }
}

TEST_F(SharingPickerTest, ShowPickerPresentsTheListWithoutSeparatorsOnTheNextTurn) {
    auto presenter = std::make_shared<PickerPresenter>();
    SharingPicker::setPresenter(presenter);
    int willShow = 0;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kPopoverWillShowNotification), [&](const auto&) { ++willShow; });
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 100, 30});
    int marked = 0;
    picker->showPicker(std::string("Local/u/1"), std::string("An article"),
                       {ShareItem::address("https://example.com/a")}, view, std::nullopt, false,
                       SharingServices{SharingService::markRead([&] { ++marked; }), SharingService::separator()});
    EXPECT_TRUE(presenter->shown.empty()) << "shown one main-queue turn later";
    // True from the request until the popover is up, and false again once the queue has been
    // drained below.
    EXPECT_TRUE(picker->shouldTrackMenu());
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(presenter->shown.size(), 1u);
    // A reference into the presenter's vector. The second showPicker() below appends to that
    // vector and may move its elements, so this must not be used after that.
    const auto& popover = presenter->shown[0];
    // The caller's own separator and those of the built list are both gone. Two entries remain,
    // with the caller's one first.
    EXPECT_EQ(test::identifiers(popover.services),
              (std::vector<std::string>{"com.tarvelapp.internal.item.read", "com.tarvelapp.internal.CopyLink"}));
    EXPECT_EQ(popover.title, "An article");
    EXPECT_EQ(popover.address, "https://example.com/a");
    // The view is 30 high, so y = 30 is the edge below its content. The empty size makes the
    // anchor a point, used because no event was passed.
    EXPECT_EQ(popover.anchor, (ui::Rect{0, 30, 0, 0})) << "under the view";
    EXPECT_EQ(willShow, 1);
    EXPECT_FALSE(picker->shouldTrackMenu());
    // Reporting the choice through the callback runs the chosen service, which here raises the
    // counter.
    presenter->chosen(popover.services[0]);
    EXPECT_EQ(marked, 1);

    // From a click: a point at the pointer, in the view's own coordinates.
    window = ui::Window::create(ui::Rect(0, 0, 300, 200));
    window->contentView()->addSubview(view);
    // An offset from the window's origin makes view and window coordinates differ, so an anchor
    // left unconverted would fail the last check.
    view->setFrame(ui::Rect{10, 20, 100, 30});
    // The point (40, 5) is converted from the view to window coordinates, as a real event would
    // carry it. The picker has to convert it back, giving a 1 by 1 rectangle at (40, 5).
    ui::Event click{.type = ui::EventType::rightMouseDown,
                    .locationInWindow = view->convertPointToView({40, 5}, nullptr)};
    picker->showPicker(std::nullopt, std::nullopt, {ShareItem::address("https://example.com/a")}, view, click, false,
                       std::nullopt);
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    ASSERT_EQ(presenter->shown.size(), 2u);
    EXPECT_EQ(presenter->shown[1].anchor, (ui::Rect{40, 5, 1, 1}));
}

} // namespace
} // namespace tarvel::app
