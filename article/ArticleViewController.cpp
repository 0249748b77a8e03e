#include "article/ArticleViewController.h"

#include <algorithm>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "appcore/ArticleListColumn.h"
#include "appcore/ArticleRowActions.h"
#include "appcore/BrowserColumn.h"
#include "appcore/ListGlobals.h"
#include "appcore/RootAccess.h"
#include "appcore/SharingPicker.h"
#include "article/ArticlePlaceholderView.h"
#include "article/ArticleViewer.h"
#include "corekit/base/String.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "feeds/ArticleScriptEvaluator.h"
#include "feeds/DateFormatter.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "platform/webkit/WebContext.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnector.h"
#include "web/CoreBrowserViewController.h"

namespace tarvel {
namespace {

namespace Key = ArticleContent::Key;

bool isBlankText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string feedTitle(const Feed& feed) {
    // The sidebar's title, which the user may have renamed, not the feed's own.
    auto stream = Store::realm()->object<Stream>(feed.id());
    return stream ? stream->title() : std::string();
}

// The article web view's stand-in: the first page call makes the pane's viewer and runs once its page has loaded.
class PageStarter final : public ArticleScriptEvaluator {
public:
    explicit PageStarter(std::weak_ptr<ArticleViewController> pane) : m_pane(std::move(pane)) {}
    void evaluateScript(const std::string& script, Completion completion) override {
        auto pane = m_pane.lock();
        if (!pane) {
            if (completion)
                completion(std::nullopt);
            return;
        }
        const auto made = pane->loadViewer();
        std::weak_ptr<ArticleViewer> viewer = made;
        made->whenLoaded([viewer, script, completion = std::move(completion)]() mutable {
            if (auto loaded = viewer.lock())
                loaded->evaluateScript(script, std::move(completion));
            else if (completion)
                completion(std::nullopt);
        });
    }

private:
    std::weak_ptr<ArticleViewController> m_pane;
};

} // namespace

std::shared_ptr<ArticleViewController> ArticleViewController::create(ViewerMaker maker) {
    return std::make_shared<ArticleViewController>(std::move(maker));
}

ArticleViewController::ArticleViewController(ViewerMaker maker) : m_maker(std::move(maker)) {
}

ArticleViewController::~ArticleViewController() = default;

std::weak_ptr<ArticleViewController> ArticleViewController::weakSelf() {
    return std::static_pointer_cast<ArticleViewController>(shared_from_this());
}

ArticleViewController::Display ArticleViewController::content(const Item* item) {
    Display display;
    auto& record = display.content;
    record[Key::id] = item ? item->id() : "";
    record[Key::html] = item ? item->htmlContent() : "";
    record[Key::title] = item ? item->title() : "";
    record[Key::author] = item ? item->author() : "";
    record[Key::feedTitle] = "";
    record[Key::feedUrl] = "";
    if (!item)
        return display;
    if (auto thumbnail = item->thumbnail())
        record[Key::image] = thumbnail->starts_with("http") ? "tarvel-" + *thumbnail : *thumbnail;
    if (auto full = item->fullHtmlContent(); full && !isBlankText(*full)) {
        record[Key::readerHtml] = *full;
        if (auto fullTitle = item->fullTitle())
            record[Key::readerTitle] = *fullTitle;
    }
    record[Key::date] = DateFormatter::fullDateAndTime().string(item->publishedDate());
    record[Key::shortDate] = DateFormatter::shortDateAndTime().string(item->publishedDate());
    if (auto link = item->link())
        record[Key::link] = *link;
    if (auto feed = item->feed()) {
        record[Key::feedTitle] = feedTitle(*feed);
        record[Key::feedUrl] = feed->url().value_or("");
    }

    // An article without HTML of its own is read from its full content.
    if (record[Key::html].empty() && record.contains(Key::readerHtml)) {
        record[Key::html] = record[Key::readerHtml];
        if (auto title = record.find(Key::readerTitle); title != record.end())
            record[Key::title] = title->second;
        else
            record.erase(Key::title);
        display.lockedInReaderMode = true;
    } else if (!record[Key::html].empty() &&
               corekit::String::languageDirection(item->summary()) == corekit::TextAlignment::right) {
        record[Key::html] = "<div dir=\"rtl\">" + record[Key::html] + "</div>";
    }
    return display;
}

ArticleViewController::FollowUp ArticleViewController::followUp(const std::optional<ui::Event>& event,
                                                                app::LayoutClass layout, bool capsLockMode,
                                                                bool hasLink, bool shownBesideList, Pinned pinned) {
    using ui::EventType;
    namespace flags = ui::modifierFlags;
    constexpr std::uint64_t kMask = flags::capsLock | flags::shift | flags::control | flags::option | flags::command;
    const std::uint64_t modifiers = event ? event->modifierFlags & kMask : 0;
    const bool isKey = event && (event->type == EventType::keyDown || event->type == EventType::keyUp);
    // A typing key held with Shift selects by keyboard; only a selection made otherwise opens the link.
    const bool shiftOnly = modifiers == flags::shift && !(isKey && !event->charactersIgnoringModifiers.empty());
    const bool capsLock = layout == app::LayoutClass::Larger && (modifiers & flags::capsLock) != 0 && capsLockMode;
    if ((capsLock || shiftOnly) && hasLink)
        return FollowUp::openLink;
    if ((layout != app::LayoutClass::Small && layout != app::LayoutClass::Medium) || !event ||
        event->type != EventType::keyDown)
        return FollowUp::none;
    if (event->charactersIgnoringModifiers == U" ")
        return FollowUp::reveal;
    if (shownBesideList)
        return FollowUp::none;
    switch (pinned) {
    case Pinned::nothingOrBrowser:
        return FollowUp::reveal;
    case Pinned::other:
        return FollowUp::pinList;
    case Pinned::pane:
    case Pinned::list:
        break;
    }
    return FollowUp::none;
}

std::string ArticleViewController::flexibleSpace() {
    gchar* uuid = g_uuid_string_random();
    std::string space = std::string("-flexible-space-") + uuid;
    g_free(uuid);
    return space;
}

std::vector<std::string> ArticleViewController::navigationBarIdentifiers(const BarState& state) {
    constexpr std::string_view kInternal = "service.com.tarvelapp.internal.";
    constexpr std::string_view kBrowser = "service.com.tarvelapp.browser.";
    static const std::vector<std::string> kReadLaterIds{"ReadLater", "Instapaper", "Pocket", "ReadingList"};
    const auto& services = state.toolbarServices;
    const auto chosen = [&](const std::string& entry) {
        return std::find(services.begin(), services.end(), entry) != services.end();
    };
    std::vector<std::string> readLater, browsers, others, chosenReadLater;
    for (const auto& id : kReadLaterIds) {
        const auto entry = std::string(kInternal) + id;
        if (!chosen(entry))
            continue;
        chosenReadLater.push_back(entry);
        // The account's own service is where its articles already are.
        if (!(state.userId && state.userId->starts_with(id + "/")))
            readLater.push_back(entry);
    }
    for (const auto& entry : services) {
        if (entry.starts_with(kBrowser))
            browsers.push_back(entry);
        else if (std::find(chosenReadLater.begin(), chosenReadLater.end(), entry) == chosenReadLater.end())
            others.push_back(entry);
    }

    // The fixed items take five 48-pt slots; a narrow pane has no room left rather than a negative one.
    long room = static_cast<long>(state.width / 48) - 5 - (state.showsDelete ? 1 : 0);
    room = std::max(room, 0L);
    bool cut = false;
    for (auto* list : {&readLater, &browsers, &others}) {
        const auto size = static_cast<long>(list->size());
        if (cut) {
            list->clear();
        } else if (size <= room) {
            room -= size;
        } else {
            list->erase(list->begin(), list->end() - room);
            room = 0;
            cut = true;
        }
    }

    std::vector<std::string> result{"close.*", flexibleSpace()};
    result.insert(result.end(), others.begin(), others.end());
    result.push_back("toggle-unread.article");
    result.push_back("toggle-starred.article");
    if (room >= 1) {
        if (state.canEditTags) {
            result.push_back("tag.article");
            --room;
        }
        if (room >= 1 && state.readingAidToolbar.value_or(true))
            result.push_back("bionic-reader");
    }
    result.push_back("readability");
    if (state.showsDelete)
        result.push_back("delete.article");
    result.insert(result.end(), readLater.begin(), readLater.end());
    result.insert(result.end(), browsers.begin(), browsers.end());
    result.push_back("share.browser");
    return result;
}

std::vector<std::string> ArticleViewController::navigationBarItemIdentifiers() const {
    BarState state = barInputs();
    // Only read once loaded, so the const_cast never loads the view.
    state.width = isViewLoaded() ? const_cast<ArticleViewController*>(this)->view()->frame().width() : 0;
    m_canEditTags = state.canEditTags;
    return navigationBarIdentifiers(state);
}

std::vector<std::string> ArticleViewController::toolbarItemIdentifiers() const {
    // The next-article button stands centred between two flexible spaces.
    return {flexibleSpace(), "next.article", flexibleSpace()};
}

std::string ArticleViewController::placeholderScript(const std::string& title, const std::string& subtitle) {
    nlohmann::json lines = nlohmann::json::array();
    for (std::size_t start = 0;;) {
        const auto end = title.find('\n', start);
        lines.push_back(title.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Text nodes and line breaks built in the page, so markup in a title never becomes markup in the page.
    constexpr auto kBody = "(function(lines, subtitle) {"
                           "var h1 = document.querySelector('#tarvel-placeholder > h1');"
                           "var h2 = document.querySelector('#tarvel-placeholder > h2');"
                           "if (h1) { h1.textContent = ''; lines.forEach(function(line, i) {"
                           "if (i > 0) h1.appendChild(document.createElement('br'));"
                           "h1.appendChild(document.createTextNode(line)); }); }"
                           "if (h2) h2.textContent = subtitle;"
                           "})(";
    const auto dump = [](const nlohmann::json& value) {
        return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    };
    return kBody + dump(lines) + ", " + dump(subtitle) + ")";
}

void ArticleViewController::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    const auto bounds = view()->bounds();
    m_placeholder = ArticlePlaceholderView::create(bounds);
    m_placeholder->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    view()->addSubview(m_placeholder);
    installCommandTargets();
    // The page's functions work before any article is shown, in or out of a window.
    m_pageStarter = std::make_shared<PageStarter>(weakSelf());
    setLatestArticleWebView(m_pageStarter);
    updatePlaceholder();

    auto weak = weakSelf();
    m_itemStateObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kItemStateDidChangeNotification), [weak](const platform::Notification& notification) {
            auto ids = notification.object.as<const std::vector<std::string>>();
            if (!ids)
                return;
            platform::MainQueue::async([weak, list = *ids] {
                if (auto self = weak.lock())
                    self->itemStateDidChange(list);
            });
        });
    observeBarChanges();
    installMotion();
}

const std::shared_ptr<ArticleViewer>& ArticleViewController::loadViewer() {
    if (m_viewer)
        return m_viewer;
    const auto bounds = view()->bounds();
    m_viewer = m_maker ? m_maker(bounds) : ArticleViewer::create(bounds);
    m_viewer->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    m_viewer->setDelegate(std::shared_ptr<ArticleViewerDelegate>(shared_from_this(), this));
    m_viewer->setFrame(bounds);
    m_viewer->setAlpha(m_viewerAlpha);
    // Above the native headings, which show through the transparent page until it is ready.
    view()->addSubview(m_viewer);

    auto weak = weakSelf();
    m_viewer->whenReady([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The ready block runs a turn after the page is ready: an article shown in that turn stays.
        if (self->m_item) {
            self->updatePlaceholder();
            return;
        }
        // The empty record resets the heading, so the placeholder's texts follow once the page has applied it.
        self->show({{Key::html, ""}}, false, [weak] {
            if (auto shown = weak.lock())
                shown->updatePlaceholder();
        });
    });
    return m_viewer;
}

void ArticleViewController::filterDidChangeTo(std::int64_t, int) {
    updatePlaceholder();
}

void ArticleViewController::userDidChangeTo(const User*, int) {
    updatePlaceholder();
}

void ArticleViewController::streamDidChangeTo(const Stream::Object* stream, int) {
    updatePlaceholder();
    // A subscription chosen by a click or a key is a list about to be read: WebKit's library, the larger part of the
    // first article's wait, loads on a worker once the list's first rows are out rather than on main at that
    // article's click (its loading holds the loader's lock, which a measuring thread's first text layout needs). The
    // viewer and its web process still start at the click: started while the list drew, they held its frames. The
    // restoration's choice at a start, and a change made by the program itself, load nothing.
    if (!stream || m_maker || m_viewer || m_libraryRequested || !ui::Window::currentEvent())
        return;
    m_libraryRequested = true;
    platform::MainQueue::asyncAfter(
        kLoadLibraryDelay, [] { platform::WorkQueue::background().add([] { platform::WebContext::loadLibrary(); }); });
}

void ArticleViewController::itemDidChangeTo(const Item* item, int selectionDirection) {
    // The state's value lasts for the call only: the pane keeps main's own object.
    itemDidChangeTo(item ? Store::realm()->object<Item>(item->id()) : nullptr, selectionDirection, false);
}

void ArticleViewController::itemDidChangeTo(const std::shared_ptr<Item>& item, int selectionDirection, bool restoring) {
    if (!restoring)
        lists::ListGlobals::setSelectedItemId(std::nullopt);
    m_item = item;
    m_itemLink = item ? item->link() : std::nullopt;
    auto display = content(item.get());
    m_lockedInReaderMode = display.lockedInReaderMode;
    // Without an article the empty record clears the page's heading; the stream's texts follow once it is applied.
    std::function<void()> followUp = item ? followUpAction(restoring) : [weak = weakSelf()] {
        if (auto self = weak.lock())
            self->updatePlaceholder();
    };
    show(std::move(display.content), selectionDirection != 1, std::move(followUp));
    if (!restoring && item)
        markReadOnOpen(item);
    validate();
}

std::function<void()> ArticleViewController::followUpAction(bool restoring) {
    auto* access = app::RootAccess::current();
    auto* root = dynamic_cast<corekit::nav::CoreNavigationViewController*>(access);
    if (restoring || !root)
        return nullptr;
    const auto layout = access->layoutClass();
    const auto visible = root->visibleViewControllers();
    const auto isVisible = [&](const std::string& id) {
        return std::any_of(visible.begin(), visible.end(), [&](const auto& controller) {
            auto column = std::dynamic_pointer_cast<corekit::nav::CoreSizeableViewController>(controller);
            return column && column->id() == id;
        });
    };
    const bool shownBesideList =
        isVisible(std::string(app::RootAccess::kArticle)) && isVisible(std::string(app::RootAccess::kItems));
    const std::string listId(layout == app::LayoutClass::Small ? app::RootAccess::kItems : app::RootAccess::kStreams);
    const auto pinnedColumn =
        std::dynamic_pointer_cast<corekit::nav::CoreSizeableViewController>(root->pinnedViewController());
    auto* browser = access->browserController();
    Pinned pinned = Pinned::other;
    if ((!pinnedColumn && !browser) ||
        (pinnedColumn && browser && dynamic_cast<app::BrowserColumn*>(pinnedColumn.get()) == browser))
        pinned = Pinned::nothingOrBrowser;
    else if (pinnedColumn.get() == this)
        pinned = Pinned::pane;
    else if (pinnedColumn && pinnedColumn->id() == listId)
        pinned = Pinned::list;
    const bool capsLockMode =
        platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::itemCapsLockMode));
    const auto next =
        followUp(ui::Window::currentEvent(), layout, capsLockMode, m_itemLink.has_value(), shownBesideList, pinned);
    auto weak = weakSelf();
    switch (next) {
    case FollowUp::none:
        return nullptr;
    case FollowUp::openLink:
        return [weak, link = *m_itemLink] {
            auto* current = app::RootAccess::current();
            auto* navigation = dynamic_cast<corekit::nav::CoreNavigationViewController*>(current);
            auto* page =
                current ? dynamic_cast<web::CoreBrowserViewController*>(current->browserController()) : nullptr;
            if (!weak.lock() || !navigation || !page)
                return;
            page->open(link);
            if (auto column = navigation->viewController(std::string(app::RootAccess::kBrowser)))
                navigation->pin(column, nullptr, true);
        };
    case FollowUp::reveal:
        return [weak] {
            if (auto self = weak.lock())
                self->reveal();
        };
    case FollowUp::pinList:
        return [weak, listId] {
            auto* navigation = dynamic_cast<corekit::nav::CoreNavigationViewController*>(app::RootAccess::current());
            if (!weak.lock() || !navigation)
                return;
            if (auto column = navigation->viewController(listId))
                navigation->pin(column, nullptr, true);
        };
    }
    return nullptr;
}

void ArticleViewController::markReadOnOpen(const std::shared_ptr<Item>& item) {
    if (Item::State::isUnread(*item) != 1)
        return;
    auto user = item->user();
    if (!user || User::Defaults::forUser(*user)->integer(User::Defaults::Key::readingMark) != 0)
        return;
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!window)
        return;
    // A key-down selection is marked once the key comes up, so holding the key moves through unread articles.
    auto weak = weakSelf();
    window->onKeyUp([weak, item] {
        auto self = weak.lock();
        if (self && self->m_item && self->m_item->id() == item->id())
            app::articleRows::markRead(*item);
    });
}

void ArticleViewController::show(ArticleContent::Record content, bool fromAbove, std::function<void()> completion) {
    // An article of a feed marked for reader view opens there; the shown item is asked only about its own record,
    // so the empty page of a reload never fetches.
    bool reader = false;
    if (const auto id = content.find(Key::id); m_item && id != content.end() && id->second == m_item->id())
        if (const auto feed = m_item->feed())
            reader = feed->reader();
    // No article and no page yet: the native headings are the whole pane.
    if (!m_viewer && !m_item) {
        updatePlaceholder();
        if (completion)
            completion();
        return;
    }
    loadViewer()->show(std::move(content), fromAbove ? AnimationDirection::previous : AnimationDirection::next,
                       std::move(completion), reader);
}

bool ArticleViewController::restore(const std::shared_ptr<Item>& item) {
    if (!item)
        return false;
    auto weak = weakSelf();
    whenReady([weak, item] {
        if (auto self = weak.lock())
            self->itemDidChangeTo(item, 1, true);
    });
    return true;
}

void ArticleViewController::whenReady(std::function<void()> action) {
    auto weak = weakSelf();
    auto block = [weak, action = std::move(action)] {
        if (auto self = weak.lock()) {
            self->updatePlaceholder();
            action();
        }
    };
    const auto& viewer = loadViewer();
    if (viewer->isReady())
        block();
    viewer->setReadyBlock(std::move(block));
}

void ArticleViewController::reveal() {
    auto* root = dynamic_cast<corekit::nav::CoreNavigationViewController*>(app::RootAccess::current());
    if (!root)
        return;
    if (auto article = root->viewController(std::string(app::RootAccess::kArticle)))
        root->pin(article, nullptr, true);
}

bool ArticleViewController::pageBySpace(int direction) {
    if (!m_viewer || !m_item)
        return false;
    const auto& scroll = m_viewer->scrollView();
    if (!scroll)
        return false;
    if (direction > 0)
        scroll->pageDown(this);
    else
        scroll->pageUp(this);
    return true;
}

void ArticleViewController::setViewerAlpha(double alpha, bool /*animated*/) {
    m_viewerAlpha = alpha;
    if (m_viewer)
        m_viewer->setAlpha(alpha);
}

void ArticleViewController::pingViewer(std::function<void()> answered) {
    if (!m_viewer) {
        answered();
        return;
    }
    m_viewer->ping(std::move(answered));
}

void ArticleViewController::trackStateUser() {
    const auto& userId = app::AppState::shared().userId();
    if (!userId) {
        m_trackingUser.reset();
        return;
    }
    if (m_trackingUser && m_trackingUser->id() == *userId)
        return;
    m_trackingUser = User::Observer::create(*userId);
    auto weak = weakSelf();
    m_trackingUser->observe([weak](StoreObject<User>&) {
        if (auto self = weak.lock())
            self->updatePlaceholder();
    });
}

void ArticleViewController::updatePlaceholder() {
    trackStateUser();
    const auto texts = app::AppState::shared().placeholderTexts();
    if (m_placeholder) {
        m_placeholder->setTexts(texts.title, texts.subtitle);
        m_placeholder->setHidden(m_viewer && m_viewer->isReady());
    }
    if (!m_viewer)
        return;
    m_viewer->evaluateScript(placeholderScript(texts.title, texts.subtitle), [](auto&&) {});
}

void ArticleViewController::itemStateDidChange(const std::vector<std::string>& itemIds) {
    const auto current = app::AppState::shared().itemId();
    if (current && std::find(itemIds.begin(), itemIds.end(), *current) != itemIds.end())
        validate();
}

bool ArticleViewController::articleViewerHasNext(ArticleViewer&) {
    auto* root = app::RootAccess::current();
    auto* list = root ? root->itemsCtrl() : nullptr;
    return list && list->canSelectNext();
}

bool ArticleViewController::articleViewerHasPrevious(ArticleViewer&) {
    auto* root = app::RootAccess::current();
    auto* list = root ? root->itemsCtrl() : nullptr;
    return list && list->canSelectPrevious();
}

} // namespace tarvel
