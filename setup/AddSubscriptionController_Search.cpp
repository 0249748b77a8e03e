/*
 * Turns typed text, a preset or an OPML file into the next page of the flow. A search runs from
 * startSearch() through search(), which cleans and checks the field's text, to discover(), which
 * asks for the feeds; didDiscover() marks those the account already has on the store's reader and
 * returns to main to push the selection page. The same class also serves as the page of a single
 * source, opened by openSource() after any sign-in needed. The form is disabled while work is
 * under way and enabled again by an alert's answer, a cancelled file choice or pushPage().
 */
#include "setup/AddSubscriptionController_Search.h"

#include <array>
#include <utility>

#include "article/Reader_ReadablePage.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "feeds/FileChooser.h"
#include "feeds/OPMLImporter.h"
#include "feeds/Reader_Endpoints.h"
#include "feeds/StringHelpers.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/CaseFolding.h"
#include "platform/text/URLString.h"
#include "preferences/accounts/ServiceKeysForm.h"
#include "setup/AddSubscriptionController_Select.h"
#include "setup/AddSubscriptionController_Subscribing.h"
#include "setup/FeedDiscovery.h"
#include "setup/FilePanel.h"
#include "store/Feed.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {

using platform::localizedString;

using corekit::nav::CoreBarItem;
using forms::FormView;
using platform::Field;
using Reader::FeedSource;

namespace {

// ASCII white space only: a no-break space is not trimmed.
constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";
constexpr std::string_view kYouTubePopular = "/playlist?list=PLrEnWoR732-BHrPp_Pm8_VleD68f9s14-";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    // In "\t ab \n" the first kept character is at 2 and the last at 3, so 3 - 2 + 1 = 2
    // characters remain. The last one surely exists here, since a first one was found.
    return std::string(text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1));
}

std::string placeholder(FeedSource source) {
    switch (source) {
    case FeedSource::rss:
        return localizedString("Feed or Site URL");
    case FeedSource::reddit:
        return localizedString("r/Subreddit or u/User");
    case FeedSource::twitter:
        return localizedString("@user");
    case FeedSource::youtube:
        return localizedString("Channel or User URL");
    case FeedSource::mastodon:
        return localizedString("@user@server");
    }
    // There is no default case above, so that a compiler can warn when a source is added without a
    // placeholder.
    return {};
}

// Returned by reference because setFileChooser() assigns through it. Null means none is installed.
std::shared_ptr<FileChooser>& installedChooser() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

// The installed chooser, else the desktop's file panels.
std::shared_ptr<FileChooser> fileChooser() {
    if (auto installed = installedChooser())
        return installed;
    // Made at the first choice without an installed chooser, then shared by later ones.
    static const auto panel = std::make_shared<FilePanel>();
    return panel;
}

// The store's own addresses of the account's listed feeds.
std::set<std::string> subscribedKeys(platform::Database& database, const User& user) {
    // Comparison keys rather than raw addresses, so that they can be matched against the keys of
    // found feeds.
    std::set<std::string> keys;
    auto streams = user.allStreams().filter(Field(Stream::Properties::listed) == true &&
                                            Field(Stream::Properties::representedObjectType) == "Feed");
    for (const auto& stream : streams.objects()) {
        auto feed = std::dynamic_pointer_cast<Feed>(stream->representedObject());
        keys.insert(feed && feed->url() ? feedComparisonKey(*feed->url()) : std::string());
    }
    (void)database;
    return keys;
}

} // namespace

std::string feedComparisonKey(std::string_view url) {
    return platform::foldedCase(removingSchemeAndWWW(url));
}

std::string AddSubscriptionController::Search::normalizedURL(std::string_view url) {
    // The first matching prefix of each list goes; a full http(s) address keeps its own scheme.
    static constexpr std::array<std::pair<std::string_view, std::size_t>, 8> schemes = {{
        {"tarvel:https://", 7},
        {"tarvel4:https://", 8},
        {"tarvel5:https://", 8},
        {"feed:https://", 5},
        {"tarvel:http://", 7},
        {"tarvel4:http://", 8},
        {"tarvel5:http://", 8},
        {"feed:http://", 5},
    }};
    static constexpr std::array<std::pair<std::string_view, std::size_t>, 4> slashes = {{
        {"tarvel://", 9},
        {"tarvel4://", 10},
        {"tarvel5://", 10},
        {"feed://", 7},
    }};
    std::string result(url);
    // "feed: https://…", as a page or a person may write it, is the address after the space.
    if (result.starts_with("feed:") && result.size() > 5 && kWhiteSpace.find(result[5]) != std::string_view::npos)
        if (auto rest = trimmed(std::string_view(result).substr(5)); rest.starts_with("http"))
            result = std::move(rest);
    for (const auto& [prefix, length] : schemes)
        if (result.starts_with(prefix)) {
            result.erase(0, length);
            break;
        }
    for (const auto& [prefix, length] : slashes)
        if (result.starts_with(prefix)) {
            result.erase(0, length);
            break;
        }
    return result;
}

// Null brings the desktop's file panels back.
void AddSubscriptionController::Search::setFileChooser(std::shared_ptr<FileChooser> chooser) {
    installedChooser() = std::move(chooser);
}

AddSubscriptionController::Search::Search(std::shared_ptr<ServiceConnector> connector, std::optional<std::string> url,
                                          FeedSource source)
    : Page("search"), m_connector(std::move(connector)), m_initialUrl(normalizedURL(url.value_or(""))),
      m_source(source) {
}

void AddSubscriptionController::Search::viewDidLoad() {
    Page::viewDidLoad();
    const bool rss = m_source == FeedSource::rss;
    // The import is offered on the flow's first page alone, and not when the flow was opened with
    // an address to subscribe to.
    const bool showsImport = m_connector->canImportOPML() && m_initialUrl.empty() && rss;
    formView()->setSpacingTop(CoreBarItem::Title::regularHeaderHeightShort());
    // The RSS page is where the flow starts, so it closes; a source page was pushed on top of it,
    // so it goes back. The title's identifier carries the source's raw value, which
    // itemWithIdentifier() reads back.
    setNavigationBarItemIdentifiers(
        {rss ? "close.*" : "navback.*", "title.source-" + std::string(Reader::rawValue(m_source)), "dummy.search"});

    m_searchCell =
        addTextField("url", false, std::nullopt, placeholder(m_source), m_initialUrl, [](FormView::TextFieldCell&) {});
    if (!showsImport && platform::UserDefaults::standard()->boolValue("appearance.classic"))
        addSpace("space-before-search");
    auto weak = weakSelf<Search>();
    addButton("search", localizedString("Search"), [weak](FormView::ButtonCell&) {
        if (auto self = weak.lock())
            self->startSearch();
    });

    // Makes a row's action for a fixed text. It goes straight to discover(), so the text skips the
    // field, its clean-up and its checks and has to be right as written. A busy preset first
    // disables the form, to stop a second request while the first is running.
    const auto preset = [weak](std::string text, bool busy) {
        return [weak, text = std::move(text), busy] {
            auto self = weak.lock();
            if (!self)
                return;
            if (busy)
                self->disable(std::nullopt);
            self->discover(text);
        };
    };
    // Source rows appear on the RSS page only, so a source page never leads to further sources. A
    // Mastodon page matches none of the branches and has just the field and the search button.
    if (m_connector->supportsSocialSources() && rss) {
        addSpace("space-before-services", 16);
        const std::array<std::pair<const char*, FeedSource>, 4> sources = {{{"reddit", FeedSource::reddit},
                                                                            {"mastodon", FeedSource::mastodon},
                                                                            {"twitter", FeedSource::twitter},
                                                                            {"youtube", FeedSource::youtube}}};
        // The capture copies the loop's value, so that a row still opens its own source after the
        // loop has ended.
        for (const auto& [key, source] : sources)
            addSourceRow(key, std::string(Reader::rawValue(source)), [weak, source = source] {
                if (auto self = weak.lock())
                    self->openSource(source);
            });
    } else if (m_source == FeedSource::reddit) {
        addSpace("space-before-reddit", 16);
        // The Reddit presets keep the form usable: their answers come without a request.
        addSourceRow("home", platform::localizedString("Home"), preset("/Home", false));
        addSourceRow("popular", platform::localizedString("Popular"), preset("/r/popular", false));
        addSourceRow("all", platform::localizedString("All"), preset("/r/all", false));
    } else if (m_source == FeedSource::youtube) {
        addSpace("space-before-youtube", 16);
        addSourceRow("popular", platform::localizedString("Popular Right Now"),
                     preset(Reader::endpoints().youtubeSite + std::string(kYouTubePopular), true));
    } else if (m_source == FeedSource::twitter) {
        addSpace("space-before-twitter", 16);
        addSourceRow("home", platform::localizedString("Home Timeline"), preset("/home", true));
    }
    if (showsImport) {
        addSpace("space-before-import", 16);
        addButton("import", localizedString("Import from OPML…"), [weak](FormView::ButtonCell&) {
            if (auto self = weak.lock())
                self->importOPML();
        });
    }
    submitButtonId = "search";

    if (trimmed(m_initialUrl).empty()) {
        wantsFocusOnAppear = true;
    } else {
        // Queued rather than called, so the search starts after the page has finished loading. The
        // weak pointer covers a flow that closes before the queue gets to it.
        platform::MainQueue::async([weak] {
            if (auto self = weak.lock())
                self->startSearch();
        });
    }
}

void AddSubscriptionController::Search::addSourceRow(std::string key, const std::string& title,
                                                     std::function<void()> action) {
    auto row = FormView::Cell::make<FormView::MultiButtonCell>(
        FormView::Cell::Size::regular, std::move(key), title, std::nullopt, std::nullopt,
        [action = std::move(action)](FormView::MultiButtonCell&) { action(); });
    // These are plain fields, so the button has to be told to redraw.
    row->button()->style = corekit::CoreMultiButton::Style::cell;
    row->button()->decoration = corekit::CoreMultiButton::Decoration::arrow;
    row->button()->setNeedsDisplay();
    formView()->addCell(row);
}

// Any text that isn't blank enables the search; whether it is a usable address is decided in
// search().
bool AddSubscriptionController::Search::isValid() {
    auto cell = searchCell();
    return cell && !trimmed(cell->textField()->stringValue()).empty();
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Search::itemWithIdentifier(const std::string& identifier) {
    constexpr std::string_view prefix = "title.source-";
    if (!identifier.starts_with(prefix))
        return nullptr;
    // "title.source-RSS" leaves "RSS", which is shown as the localized "Subscribe"; another
    // source's raw value is itself the title.
    const std::string rest = identifier.substr(prefix.size());
    return titleItem(identifier, rest == "RSS" ? localizedString("Subscribe") : rest, false);
}

// Disables the form first, because search() may enable it again before it returns.
void AddSubscriptionController::Search::startSearch() {
    disable(localizedString("Searching…"));
    search();
}

void AddSubscriptionController::Search::search() {
    auto cell = searchCell();
    // Trimming comes first: the prefixes match only at the start of the text, so a leading space
    // would hide "feed:".
    const std::string text = cell ? normalizedURL(trimmed(cell->textField()->stringValue())) : std::string();
    if (text.empty()) {
        enable(true);
        return;
    }
    // A web address without a host ("http://", "http:///etc/passwd") has no server to ask.
    if (isWebAddress(text) && !isFetchableWebAddress(text)) {
        // The form stays disabled under the alert and is enabled when the alert is answered, so
        // the user can correct the address.
        forms::CoreAlert::show(
            std::nullopt, localizedString("Unable to Subscribe"),
            platform::fillingPlaceholder(
                localizedString("\u201c%@\u201d is not a web address a feed can be read from. Check the address and "
                                "try again."),
                text),
            localizedString("OK"), std::nullopt, [weak = weakSelf<Search>()](bool) {
                if (auto self = weak.lock())
                    self->enable(true);
            });
        return;
    }
    discover(text);
}

// The page's source goes along with the text, as the same text can mean different things to
// different sources. An answer that arrives after the page has gone is dropped.
void AddSubscriptionController::Search::discover(const std::string& text) {
    FeedDiscovery::shared()->discoverFeeds(
        text, m_source,
        [weak = weakSelf<Search>()](std::string link, std::optional<std::vector<Reader::FeedLink>> feeds,
                                    std::optional<Error> error) {
            if (auto self = weak.lock())
                self->didDiscover(std::move(link), std::move(feeds), std::move(error));
        });
}

void AddSubscriptionController::Search::didDiscover(std::string link,
                                                    std::optional<std::vector<Reader::FeedLink>> feeds,
                                                    std::optional<Error> error) {
    // No list and an empty list are treated alike. The error may be absent, as when the request
    // worked but found nothing.
    if (!feeds || feeds->empty()) {
        forms::CoreAlert::show(error, localizedString("Unable to Subscribe"),
                               localizedString("Tarvel could not find a feed at the specified location."),
                               localizedString("OK"), std::nullopt, [weak = weakSelf<Search>()](bool) {
                                   if (auto self = weak.lock())
                                       self->enable(true);
                               });
        return;
    }
    // The account's feeds are read on the store's reader; the marked copies come back to main.
    Store::IO::reader()->perform(false, [weak = weakSelf<Search>(), userId = m_connector->userid(),
                                         link = std::move(link),
                                         found = std::move(*feeds)](platform::Database& database) mutable {
        // Looked up by id in the database given to this block; a User object from main is not
        // carried over to the reader.
        auto user = database.object<User>(userId);
        if (!user)
            return; // the account went meanwhile: nothing to subscribe it to
        const auto keys = subscribedKeys(database, *user);
        // Known feeds are marked, not removed: of three found feeds with one subscribed, three
        // still go on to the selection page.
        for (auto& feed : found)
            if (keys.contains(feedComparisonKey(feed.href)))
                feed.existing = true;
        // The weak pointer is passed through the reader and locked on main only, so the page can't
        // be destroyed on the reader's thread.
        platform::MainQueue::async([weak, link = std::move(link), found = std::move(found)]() mutable {
            if (auto self = weak.lock())
                self->showSelect(std::move(link), std::move(found));
        });
    });
}

void AddSubscriptionController::Search::showSelect(std::string link, std::vector<Reader::FeedLink> feeds) {
    pushPage(std::make_shared<Select>(m_source, std::move(feeds), std::move(link), m_connector));
}

// Opens the page of a source, or whatever has to come before it. The tests run from cheapest to
// most involved: no account needed, already signed in, application keys to enter, advice about
// missing keys, and at last the sign-in itself. Each of them either ends the call or falls through
// to the next.
void AddSubscriptionController::Search::openSource(FeedSource source) {
    auto weak = weakSelf<Search>();
    // Pushes directly instead of through pushPage(), since this form was not disabled and needs no
    // restore. It captures the page weakly, so a sign-in left open doesn't keep a closed flow
    // alive. The new page shares the connector and starts with an empty field.
    const auto push = [weak, source] {
        auto self = weak.lock();
        if (!self)
            return;
        auto page = std::make_shared<Search>(self->m_connector, std::nullopt, source);
        if (auto shown = self->navigation())
            shown->push(page->column(), true);
    };
    const bool needsAccount = source == FeedSource::reddit || source == FeedSource::twitter;
    if (!needsAccount) {
        push();
        return;
    }
    // Asks for the app's Reddit or Twitter account, not for the account the connector belongs to.
    const bool signedIn = source == FeedSource::reddit ? User::Accounts::redditAccount() != nullptr
                                                       : User::Accounts::twitterAccount() != nullptr;
    if (signedIn) {
        push();
        return;
    }
    // No sign-in can work without the service's application keys: the person brings their own first.
    const std::string serviceId = source == FeedSource::reddit ? "Reddit" : "Twitter";
    if (ServiceClientKeys::needsRegistration(serviceId)) {
        // Runs when the keys form is done. openSource() then starts again from the top, so the new
        // keys are tested like any others. The page is locked anew at each stage, because the flow
        // may close between them.
        auto keys = accounts::ServiceKeysForm::create(serviceId, [weak, source] {
            const auto self = weak.lock();
            const auto shown = self ? self->navigation() : nullptr;
            if (!shown)
                return;
            // Back to this page at once (an unanimated pin has no completion), then the sign-in, which starts
            // from the main queue.
            shown->navigateBack(false, nullptr);
            platform::MainQueue::async([weak, source] {
                if (const auto again = weak.lock())
                    again->openSource(source);
            });
        });
        // If no form could be made, or the page is in no navigation, the code goes on to the
        // advice below.
        if (const auto shown = navigation(); keys && shown) {
            shown->push(forms::FormColumn::create(std::move(keys)), true);
            return;
        }
    }
    // When there is advice, it is shown in place of a sign-in, and the page stays as it was.
    if (const auto advice = ServiceClientKeys::missingKeysAdvice(source == FeedSource::reddit ? "Reddit" : "Twitter")) {
        forms::CoreAlert::show(std::nullopt, localizedString("Sign-In Needed"), *advice, localizedString("OK"),
                               std::nullopt, [](bool) {});
        return;
    }
    ServiceConnector::authorize(source == FeedSource::reddit ? "ServiceReddit" : "ServiceTwitter",
                                [push](Result<std::string> userId) {
                                    // A sign-in that fails leaves the user on this page, free to
                                    // try again.
                                    if (userId)
                                        push();
                                });
}

// m_importer is set as soon as importOPML() runs, while m_importsOnAppear falls only when the file
// choice is answered. Testing both keeps a page that reappears in between from starting a second
// import.
void AddSubscriptionController::Search::viewDidAppear() {
    Page::viewDidAppear();
    // Once: "Try Again" after a failed import comes back here, to the page's own import button.
    if (m_importsOnAppear && !m_importer)
        importOPML();
}

void AddSubscriptionController::Search::importOPML() {
    auto chooser = fileChooser();
    auto weak = weakSelf<Search>();
    // Kept in a member so that the importer outlives this call while the choice is open. Its
    // callback holds the page weakly, as the page owns the importer.
    m_importer = OPMLImporter::create(m_connector, [weak](std::optional<std::filesystem::path> path) {
        auto self = weak.lock();
        if (!self)
            return;
        // Only the import the page opened with closes on a cancel: it was all the menu asked for.
        const bool opening = std::exchange(self->m_importsOnAppear, false);
        // The request was cleared above whether or not a file was chosen. So if the first import
        // fails and the user comes back, presses the import button and cancels, the form is
        // enabled and the flow stays open.
        if (!path) {
            if (opening)
                self->closeFlow();
            else
                self->enable(true);
            return;
        }
        self->pushPage(std::make_shared<Importing>(self->m_connector, *path));
    });
    // Comes before run(): if the choice were answered before run() returned, disabling afterwards
    // would undo the callback's enable().
    disable(std::nullopt);
    m_importer->run(*chooser);
}

} // namespace tarvel::setup
