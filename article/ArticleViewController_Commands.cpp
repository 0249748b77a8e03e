// The reading pane's commands: the bar items' clicks, the shortcuts and the menu actions (reader view, reading aid,
// the browsers, close, share, the settings sheets) and the commands that change the shown article (read, star, tags,
// read later, delete).
#include <cmath>
#include <utility>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticleRowActions.h"
#include "appcore/BrowserColumn.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/RootAccess.h"
#include "appcore/ShareEnvironment.h"
#include "appcore/SharingPicker.h"
#include "article/ArticlePaneSheets.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Icons.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/Presentation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Service.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel {

using corekit::nav::CoreBarItem;
using corekit::nav::CoreNavigationViewController;

// performAction compares an incoming action with these constants one after another, so a new
// command needs a constant here, a branch there and, if it has a key, a pair in
// installCommandTargets.
const ui::Action ArticleViewController::toggleUnreadAction{"toggleUnread:"};
const ui::Action ArticleViewController::toggleStarredAction{"toggleStarred:"};
const ui::Action ArticleViewController::editTagsAction{"editTags:"};
const ui::Action ArticleViewController::toggleReaderAction{"toggleReader:"};
const ui::Action ArticleViewController::toggleReadingAidAction{"toggleBionicReader:"};
const ui::Action ArticleViewController::toggleBrowserAction{"toggleBrowser:"};
const ui::Action ArticleViewController::defaultBrowserAction{"defaultBrowser:"};
const ui::Action ArticleViewController::settingsReaderViewAction{"settingsReaderView:"};
const ui::Action ArticleViewController::settingsReadingAidAction{"settingsBionic:"};
const ui::Action ArticleViewController::closeAction{"close:"};
const ui::Action ArticleViewController::shareAction{"share:"};
const ui::Action ArticleViewController::readLaterAction{"readLater:"};
const ui::Action ArticleViewController::deleteReadLaterItemAction{"deleteReadLaterItem:"};

namespace {

// This is the complete bar item identifier, prefix included. performActionForItem tests it before
// its general service branch, and the pane's validate spells out the same text, so the two have to
// stay equal.
constexpr std::string_view kReadLaterService = "service.com.tarvelapp.internal.ReadLater";

// A held key toggles once: its repeats do nothing.
bool isRepeatedKeyDown() {
    // A click or a missing event gives false, which lets the bar, the menus and the keys share the
    // same toggle methods.
    const auto event = ui::Window::currentEvent();
    return event && event->type == ui::EventType::keyDown && event->isARepeat;
}

// A gesture's event places the share picker where the pointer is; a key's has no place to give.
std::optional<ui::Event> pointerEvent() {
    auto event = ui::Window::currentEvent();
    if (event && (event->type == ui::EventType::keyDown || event->type == ui::EventType::keyUp ||
                  event->type == ui::EventType::flagsChanged))
        return std::nullopt;
    return event;
}

CoreNavigationViewController* rootNavigation() {
    // The cast gives null both when there is no root and when the root is another kind of
    // controller, so callers test the result before use.
    return dynamic_cast<CoreNavigationViewController*>(app::RootAccess::current());
}

web::CoreBrowserViewController* browserPage() {
    auto* root = app::RootAccess::current();
    return root ? dynamic_cast<web::CoreBrowserViewController*>(root->browserController()) : nullptr;
}

bool linksInBackground() {
    // Read at the moment a link is opened, so a changed setting applies from the next link on.
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::openLinksInBackground));
}

void pinColumn(const std::string_view id) {
    auto* navigation = rootNavigation();
    if (!navigation)
        return;
    // A column the navigation doesn't know leaves the pinned one as it is.
    if (auto column = navigation->viewController(std::string(id)))
        navigation->pin(column, nullptr, true);
}

std::shared_ptr<ServiceConnector> connectorOf(const User& user) {
    // The lock covers the lookup alone. The returned shared pointer keeps the connector alive for
    // the caller after the lock is released.
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

// A modal push-pop around the form, laid out and sized by it.
std::shared_ptr<CoreNavigationViewController::ModalCancellablePushPop>
modalNavigation(const ArticlePaneSheets::Form& form) {
    // The order counts: the column goes into the navigation, the navigation is laid out, and only
    // then is the preferred size read from the column.
    auto column = forms::FormColumn::create(form);
    auto navigation = CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setViewControllers({column});
    navigation->layout();
    navigation->setPreferredContentSize(column->preferredContentSize());
    return navigation;
}

double lineHeight(const ui::Font& font) {
    // The absolute value makes the sum right whichever sign the descender has: an ascender of 15.4
    // and a descender of -4.2 give 19.6, cut to 19.
    return std::trunc(font.ascender() + std::abs(font.descender()));
}

} // namespace

void ArticleViewController::installCommandTargets() {
    // shared_from_this needs a shared pointer that already owns the pane, so this can't be called
    // from the constructor.
    const std::shared_ptr<ui::Responder> target = shared_from_this();
    using corekit::CoreShortcut;
    // Only these seven are bound here. The next and previous actions, which validateShortcut also
    // answers for, are not in the list.
    for (const auto& [shortcut, action] : {std::pair{CoreShortcut::toggleRead(), toggleUnreadAction},
                                           std::pair{CoreShortcut::toggleStarred(), toggleStarredAction},
                                           std::pair{CoreShortcut::tags(), editTagsAction},
                                           std::pair{CoreShortcut::toggleReaderView(), toggleReaderAction},
                                           std::pair{CoreShortcut::toggleReadingAidView(), toggleReadingAidAction},
                                           std::pair{CoreShortcut::viewInBrowser(), toggleBrowserAction},
                                           std::pair{CoreShortcut::openInDefaultBrowser(), defaultBrowserAction}}) {
        shortcut->setTarget(target);
        shortcut->setAction(action);
    }
    // The shared delete item may not exist, in which case there is nothing to bind. When it does,
    // its action arrives in performAction with the menu item as the sender.
    if (const auto& deleteItem = corekit::sharedDeleteMenuItem()) {
        deleteItem->setTarget(target);
        deleteItem->setAction(deleteReadLaterItemAction);
    }
}

bool ArticleViewController::performAction(ui::Action action, ui::Responder* sender) {
    // The move actions get the first look, so the chain below sees only what performMoveAction
    // turned down.
    if (performMoveAction(action, sender))
        return true;
    // The sender matters to one branch only: a delete that comes from a menu item puts its
    // confirmation over the whole window's navigation instead of the pane.
    if (action == toggleUnreadAction)
        toggleUnread();
    else if (action == toggleStarredAction)
        toggleStarred();
    else if (action == editTagsAction)
        editTags();
    else if (action == toggleReaderAction)
        toggleReader();
    else if (action == toggleReadingAidAction)
        toggleReadingAid();
    else if (action == toggleBrowserAction)
        toggleBrowser();
    else if (action == defaultBrowserAction)
        defaultBrowser();
    else if (action == settingsReaderViewAction)
        settingsReaderView();
    else if (action == settingsReadingAidAction)
        settingsReadingAid();
    else if (action == closeAction)
        close();
    else if (action == shareAction)
        share({}, pointerEvent());
    else if (action == readLaterAction)
        readLater();
    else if (action == deleteReadLaterItemAction)
        deleteReadLaterItem(dynamic_cast<ui::MenuItem*>(sender) != nullptr);
    else
        return CoreSizeableViewController::performAction(action, sender);
    // True says the action belongs to this pane, not that anything changed: the commands return
    // quietly when they have no article, no viewer or a repeated key. An unknown action goes to
    // the base class instead.
    return true;
}

bool ArticleViewController::performActionForItem(CoreBarItem& item, const std::any& /*sender*/) {
    // Identifiers beginning with "close.", "more." or "service." are matched by that prefix
    // because their endings vary; the rest have to match whole.
    const auto& identifier = item.identifier();
    if (identifier.starts_with("close.")) {
        auto* root = app::RootAccess::current();
        // The answer is closeArticle's own, so a close that the root declines is reported as not
        // handled. The close action takes another way and pins the streams column itself.
        return root && root->closeArticle();
    }
    if (identifier == "previous") {
        selectPrevious(false);
        return true;
    }
    // The order of the tests carries the logic. Past "more." only the sharing items are left, and
    // they are taken only while the browser is hidden. With the browser pinned, "service.x"
    // returns false; with it hidden, it reaches share with the identifier as the sender.
    if (identifier == "next.article")
        selectNext(false);
    else if (identifier == "toggle-unread.article")
        toggleUnread();
    else if (identifier == "toggle-starred.article")
        toggleStarred();
    else if (identifier == "tag.article")
        editTags();
    else if (identifier == "delete.article")
        deleteReadLaterItem(false);
    else if (identifier == "readability")
        toggleReader();
    else if (identifier == "bionic-reader")
        toggleReadingAid();
    else if (identifier.starts_with("more."))
        showReadingPreferences();
    else if (!identifier.starts_with("service.") && identifier != "share.browser")
        return false;
    else if (!isBrowserHidden())
        return false; // the browser column shares its own page
    else if (identifier == "share.browser") {
        // The picker is hung on the pressed item. An item that is neither kind leaves the anchor
        // null, which share skips. No event is passed, because with one share would prefer the
        // pane's view over this anchor.
        std::shared_ptr<ui::View> anchor;
        if (auto* button = dynamic_cast<CoreBarItem::Button*>(&item))
            anchor = button->button();
        else if (auto* shown = dynamic_cast<CoreBarItem::View*>(&item))
            anchor = shown->view();
        share(anchor, std::nullopt);
    } else if (identifier == kReadLaterService)
        readLater();
    else
        share(identifier, std::nullopt);
    return true;
}

// --- reader view, reading aid, browsers, close ---

void ArticleViewController::toggleReader() {
    // A pane locked in reader mode has no other view to toggle to, so the request is dropped
    // before the flag is set.
    if (isRepeatedKeyDown() || m_lockedInReaderMode || !m_viewer)
        return;
    // Set before the viewer is called, so that a failure reported during the call itself already
    // counts as the person's own request.
    m_readerRequested = true;
    m_viewer->toggleReader();
}

void ArticleViewController::articleViewerDidFailReader(ArticleViewer&, const std::optional<Error>&) {
    // Runs for every failure, asked for or not, to bring the reader button back in line with the
    // viewer. The exchange below clears the flag while reading it, so one request leads to one
    // alert at most.
    validate();
    // Only for the person's own toggle: a feed whose articles open in Reader View would bring one for each.
    if (!std::exchange(m_readerRequested, false))
        return;
    forms::CoreAlert::runModal(
        platform::localizedString("Couldn't Show the Reader View"),
        platform::localizedString("The article's page couldn't be loaded, or it holds no article text. Try again "
                                  "later, or open the article in the browser."),
        platform::localizedString("OK"), std::nullopt, nullptr);
}

void ArticleViewController::toggleReadingAid() {
    if (isRepeatedKeyDown() || !m_viewer)
        return;
    m_viewer->toggleReadingAid();
}

void ArticleViewController::toggleBrowser() {
    auto* navigation = rootNavigation();
    if (!navigation || isRepeatedKeyDown())
        return;
    // With the browser already pinned the same command is the way back, and neither a page nor a
    // link is needed for that.
    if (navigation->isPinned(std::string(app::RootAccess::kBrowser))) {
        navigation->navigateBack(true, nullptr);
        return;
    }
    // Both are checked before anything moves, so an article without a link doesn't bring up an
    // empty browser column.
    auto* page = browserPage();
    const auto link = m_viewer ? m_viewer->link() : std::nullopt;
    if (!page || !link)
        return;
    // The page is told to open the link before the column is pinned, so it isn't shown still
    // waiting for its address.
    page->open(*link);
    pinColumn(app::RootAccess::kBrowser);
}

void ArticleViewController::defaultBrowser() {
    auto* root = app::RootAccess::current();
    if (!root || isRepeatedKeyDown())
        return;
    if (root->isLastColumnPinned()) {
        // The browser is shown: its page, never the article's link instead.
        auto* page = browserPage();
        // No page gives an empty address, which fails the test below just as "about:blank" does;
        // "http" covers https as well. validateShortcut applies the same test, so the two should
        // change together.
        const std::string address = page ? page->pageURL() : std::string();
        if (address.starts_with("http"))
            app::openExternalLink(address, std::nullopt, linksInBackground());
        return;
    }
    const auto link = m_viewer ? m_viewer->link() : std::nullopt;
    const auto url = link ? platform::URL::lenient(*link) : std::nullopt;
    // A feed supplies the link: the lenient parse accepts any scheme, so the outside-link rules decide.
    if (url)
        app::openExternalLink(url->absoluteString(), std::nullopt, linksInBackground());
}

void ArticleViewController::close() {
    pinColumn(app::RootAccess::kStreams);
}

// --- sharing and sheets ---

void ArticleViewController::share(const ShareSender& sender, std::optional<ui::Event> event) {
    // A missing link and one that even the lenient parse rejects end the same way: nothing is
    // shared and no picker appears.
    const auto url = m_itemLink ? platform::URL::lenient(*m_itemLink) : std::nullopt;
    if (!url)
        return;
    const app::ShareItems items{app::ShareItem::address(url->absoluteString())};
    std::string title;
    // The reader's title is used only while the reader is showing and has one; otherwise the
    // viewer's own title stands. Without a viewer the title stays empty and the sharing still goes
    // on.
    if (m_viewer)
        title = m_viewer->readerMode() && m_viewer->readerTitle() ? *m_viewer->readerTitle() : m_viewer->title();
    auto picker = app::SharingPicker::shared();
    // A named service is performed at once with the link and the title. The anchor and the event
    // play no part, since no picker opens.
    if (const auto* service = std::get_if<std::string>(&sender)) {
        picker->perform(*service, items, title);
        return;
    }
    // The first match wins: a menu, then the pane's view when there is a pointer event, then the
    // view that was sent. The share button passes its view without an event, so it gets the third.
    app::SharingPicker::Sender anchor;
    if (const auto* menu = std::get_if<std::shared_ptr<ui::Menu>>(&sender))
        anchor = *menu;
    else if (event && isViewLoaded())
        anchor = view();
    else if (const auto* shown = std::get_if<std::shared_ptr<ui::View>>(&sender); shown && *shown)
        anchor = *shown;
    // Both stay unset together when the pane holds no article, so the picker doesn't get a title
    // without the id it belongs to.
    std::optional<std::string> itemId, itemTitle;
    if (m_item) {
        itemId = m_item->id();
        itemTitle = title;
    }
    picker->share(itemId, itemTitle, items, anchor, std::move(event), true);
}

void ArticleViewController::showReadingPreferences() {
    // The maker may be empty or may return no form; either way the command ends without a sheet.
    const auto& make = ArticlePaneSheets::installed().readingPreferences;
    auto form = make ? make() : nullptr;
    if (!form)
        return;
    corekit::presentSheet(*this, modalNavigation(form), nullptr, true);
}

void ArticleViewController::settingsReaderView() {
    const auto& make = ArticlePaneSheets::installed().readerViewFeeds;
    const auto userId = app::AppState::shared().userId();
    auto user = userId ? Store::realm()->object<User>(*userId) : nullptr;
    if (!make || !user)
        return;
    // The read-later lists and the sharing-only services (Pocket, Instapaper, Reddit, Twitter) have no feeds.
    auto connector = connectorOf(*user);
    // A missing connector and a user without a service both pass this test. The reader button's
    // context menu is stricter and wants a service.
    auto service = user->service();
    if (dynamic_cast<services::ServiceReadLater*>(connector.get()) || (service && service->serviceType() == 2))
        return;
    // The article is looked up again by its id and its feed taken from the stored object. If the
    // article or the feed is missing, the id stays unset and the form is still made.
    std::optional<std::string> stickyStreamId;
    if (m_item)
        if (auto stored = Store::realm()->object<Item>(m_item->id()))
            if (auto feed = stored->feed())
                stickyStreamId = feed->id();
    auto form = make(user, stickyStreamId);
    if (!form)
        return;
    corekit::present(*this, modalNavigation(form), true);
}

void ArticleViewController::settingsReadingAid() {
    const auto& make = ArticlePaneSheets::installed().readingAidPreferences;
    auto form = make ? make() : nullptr;
    if (!form)
        return;
    // These are modalNavigation's steps written out, because the top spacing has to be set between
    // the layout and the reading of the preferred size.
    auto column = forms::FormColumn::create(form);
    auto navigation = CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setViewControllers({column});
    navigation->layout();
    // The form starts below a compact bar title: a title line over two caption lines.
    const double spacing = lineHeight(*corekit::fonts::preferredFont("title2", ui::FontWeight::bold)) +
                           2 * lineHeight(*corekit::fonts::preferredFont("caption1", ui::FontWeight::semibold));
    form->formView()->setSpacingTop(spacing);
    navigation->setPreferredContentSize(column->preferredContentSize());
    corekit::present(*this, navigation, true);
}

// --- the shown article's state ---

void ArticleViewController::showConfirmation(std::string_view identifier, std::string_view text) {
    // The bar may not hold this item, or not as a button. The command has then still done its work
    // and only the brief text is left out.
    auto button = std::dynamic_pointer_cast<CoreBarItem::Button>(corekit::barItem(*this, identifier));
    if (!button)
        return;
    // Callers pass the untranslated key, marked with localizable; the translation happens here,
    // once.
    button->setNotificationText(platform::localizedString(text));
    button->showNotificationText();
}

void ArticleViewController::toggleUnread() {
    // Both the pane's article and the application's current article id have to be present; either
    // one alone is not enough.
    if (isRepeatedKeyDown() || !m_item || !app::AppState::shared().itemId())
        return;
    // The row actions note the state, write it by id on the writer with the account's edit and send the edits.
    const bool wasUnread = Item::State::isUnread(*m_item) == 1;
    if (wasUnread)
        app::articleRows::markRead(*m_item);
    else
        app::articleRows::markUnread(*m_item);
    showConfirmation("toggle-unread.article",
                     wasUnread ? platform::localizable("Read") : platform::localizable("Unread"));
}

void ArticleViewController::toggleStarred() {
    if (isRepeatedKeyDown() || !m_item || !app::AppState::shared().itemId())
        return;
    // The same order as for unread: the old state picks both the action and the text, so a starred
    // article is unstarred and shows "Unstarred".
    const bool wasStarred = Item::State::isStarred(*m_item) == 1;
    if (wasStarred)
        app::articleRows::unstar(*m_item);
    else
        app::articleRows::star(*m_item);
    showConfirmation("toggle-starred.article",
                     wasStarred ? platform::localizable("Unstarred") : platform::localizable("Starred"));
}

void ArticleViewController::editTags() {
    const auto itemId = app::AppState::shared().itemId();
    const auto& present = ArticlePaneSheets::installed().tagEditor;
    if (!itemId || !present)
        return;
    // An unloaded pane hands over null, so the command doesn't ask for a view that isn't there
    // yet.
    present(*this, isViewLoaded() ? view() : nullptr, *itemId);
}

void ArticleViewController::readLater() {
    const auto itemId = app::AppState::shared().itemId();
    if (!itemId)
        return;
    // An article that isn't stored, or has no link, is still passed on by its id with an empty
    // link.
    auto stored = Store::realm()->object<Item>(*itemId);
    app::ShareEnvironment::current().saveToReadLater(*itemId, stored ? stored->link().value_or("") : "");
}

void ArticleViewController::deleteReadLaterItem(bool fromMenu) {
    if (isRepeatedKeyDown())
        return;
    // Each lookup depends on the one before it, and a null at any step runs through to the
    // connector test below.
    const auto itemId = app::AppState::shared().itemId();
    auto item = itemId ? Store::realm()->object<Item>(*itemId) : nullptr;
    auto user = item ? item->user() : nullptr;
    auto connector = user ? connectorOf(*user) : nullptr;
    // Only a read-later account can delete an article; Reddit and Twitter keep theirs.
    if (!connector || !connector->isReadLater())
        return;

    auto* navigation = rootNavigation();
    // The question normally sits over the article. When it comes from a menu, or the pane isn't
    // the pinned column, the root navigation presents it, since the pane may be out of sight.
    ui::ViewController* presenter = this;
    std::shared_ptr<ui::View> over = m_viewer ? std::shared_ptr<ui::View>(m_viewer) : view();
    if (navigation && (fromMenu || !navigation->isPinned(id()))) {
        presenter = navigation;
        over = navigation->view();
    }
    // The icon grows with the body font: at 13 points its side is 65.
    const auto image = [](bool) -> ui::ImageRef {
        const double side = 5 * corekit::fonts::preferredFont("body")->pointSize();
        return corekit::makeImage({side, side}, corekit::currentBackingScale(), [&](ui::GraphicsContext& context) {
            corekit::icons::drawCrossCircleIcon(context, ui::Rect(0, 0, side, side));
        });
    };
    // The question can stay open for a while, so it holds the connector and the pane weakly and
    // the article by its id. An account that has gone by then makes the deletion do nothing.
    std::weak_ptr<ServiceConnector> weakConnector = connector;
    auto weak = weakSelf();
    forms::CoreAlert::confirm(item->title(), std::nullopt, image, *presenter, over,
                              platform::localizedString("Delete Article"), platform::localizedString("Cancel"),
                              [weak, weakConnector, id = *itemId](bool confirmed) {
                                  if (!confirmed)
                                      return;
                                  // The connector looks the article up again on the writer and deletes it only from its
                                  // own account.
                                  Store::IO::writer()->perform(true, [weakConnector, id](platform::Database& database) {
                                      if (auto owner = weakConnector.lock())
                                          owner->deleteItem(id, database);
                                  });
                                  // The deletion has already been handed to the writer here, so it
                                  // doesn't depend on the pane still existing; what follows only
                                  // tidies the screen.
                                  auto self = weak.lock();
                                  auto* root = app::RootAccess::current();
                                  if (!self || !root)
                                      return;
                                  // The navigation is asked for again because the raw pointer from
                                  // before the question may no longer be valid. Going back happens
                                  // only if this pane is still the pinned column, so a person who
                                  // has moved on stays where they are.
                                  if (auto* list = root->itemsCtrl())
                                      list->deselectAll();
                                  if (auto* shown = rootNavigation(); shown && shown->pinnedViewController() == self)
                                      shown->navigateBack(true, nullptr);
                              });
}

} // namespace tarvel
