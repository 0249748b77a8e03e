/*
 * Runs the two waiting pages of the flow, one subscribing to chosen feeds and one importing a
 * file. Each starts its work once, when it first appears: it blocks input, shows a spinner and
 * calls the connector, whose answer is posted to the main queue and ends in finish. Success closes
 * the flow. A failure gives input back and shows an alert that goes back or closes the flow, while
 * an import that was only partly done can just be confirmed. The helpers at the top are shared by
 * both pages or choose the import's wording.
 */
#include "setup/AddSubscriptionController_Subscribing.h"

#include <cmath>
#include <optional>
#include <string>

#include "appcore/RootAccess.h"
#include "appcore/SidebarColumn.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/controls/CoreSpinner.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "feeds/LocalFile.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"
#include "setup/AddSubscriptionController_Select.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"

namespace tarvel::setup {

using platform::localizedString;

using corekit::nav::CoreBarItem;

namespace {

// Width and height of the spinner, in points.
constexpr double kSpinnerSize = 38;
// Counted from the form's top spacing, not from the page's edge: with the 70 set by layOutProgress
// the spinner starts at 108.
constexpr double kSpinnerTop = 38;

// The progress layout: the single title item, room for the bar, no toolbar, no rows.
void layOutProgress(AddSubscriptionController::Page& page, const std::string& titleIdentifier) {
    page.setNavigationBarItemIdentifiers({titleIdentifier});
    page.formView()->setSpacingTop(70);
    page.setHasToolbar(false);
}

// Blocks the flow's input and starts a spinner centred across the page, 38 points below its top.
std::shared_ptr<corekit::CoreKitView> startSpinning(AddSubscriptionController::Page& page) {
    if (auto navigation = page.navigation())
        navigation->setShouldDisableUserInteraction(true);
    const ui::Rect bounds = page.view()->bounds();
    // Rounded down so that the spinner is offset by whole points: a page 401 wide gives (401 - 38)
    // * 0.5 = 181.5, hence 181.
    const double x = bounds.minX() + std::floor((bounds.width() - kSpinnerSize) * 0.5);
    auto spinner = std::make_shared<corekit::CoreSpinner>(
        ui::Rect(x, page.formView()->spacingTop() + kSpinnerTop, kSpinnerSize, kSpinnerSize));
    // Both side margins are flexible, so the spinner stays centred when the page changes its
    // width.
    spinner->setAutoresizingMask(ui::View::Autoresizing::minXMargin | ui::View::Autoresizing::maxXMargin);
    const auto face = page.face();
    // On a light background, with a brightness of 0.5 or more, the spinner is drawn fainter.
    // Without a face it keeps its full strength.
    if (face && corekit::brightness(face->background.color) >= 0.5)
        spinner->setAlpha(0.3);
    page.formView()->addSubview(spinner);
    spinner->start();
    return spinner;
}

// Undoes the block set by startSpinning. Both finish methods call it before they show an alert,
// because the answer may lead back to a page that needs input again.
void allowInput(AddSubscriptionController::Page& page) {
    if (auto navigation = page.navigation())
        navigation->setShouldDisableUserInteraction(false);
}

// "Try Again" goes back to the page that pushed this one; the other answer closes the flow.
void askToTryAgain(AddSubscriptionController::Page& page, const std::optional<Error>& error, std::string message,
                   std::string info) {
    // The alert can outlast the page, so its handler holds the page weakly and does nothing once
    // the page is gone.
    std::weak_ptr<AddSubscriptionController::Page> weak =
        std::dynamic_pointer_cast<AddSubscriptionController::Page>(page.shared_from_this());
    forms::CoreAlert::show(error, std::move(message), std::move(info), localizedString("Try Again"),
                           localizedString("Cancel"), [weak](bool tryAgain) {
                               auto self = weak.lock();
                               if (!self)
                                   return;
                               if (tryAgain)
                                   self->goBack();
                               else
                                   self->closeFlow();
                           });
}

// What the import's alert says of a file that could not be read, or brought no subscriptions, naming it, with what
// to do; the reader's and the parser's own reasons stay in the log. None for another failure.
std::optional<std::string> importFailureText(const std::optional<Error>& error, const std::filesystem::path& file) {
    if (!error)
        return std::nullopt;
    // Only the last part of the path is shown: /home/me/feeds.opml appears as "feeds.opml". The
    // text is translated first and the name filled in afterwards, so the translation is looked up
    // with its placeholder still in place.
    const std::string name = file.filename().string();
    const auto named = [&name](const char* text) { return platform::fillingPlaceholder(localizedString(text), name); };
    // Failures to read the file are tested first, then failures to make sense of its contents.
    // Each kind has its own text because each calls for a different remedy.
    if (const auto kind = unreadableFileOf(*error)) {
        switch (*kind) {
        case UnreadableFile::noPermission:
            return named(platform::localizable(
                "\"%@\" could not be opened: you are not allowed to read it. Change its permissions in the "
                "file manager, or choose a copy you can read, then try again."));
        case UnreadableFile::missing:
            return named(platform::localizable(
                "\"%@\" is no longer where it was chosen: it was moved, renamed or deleted. Choose it "
                "again, then try again."));
        case UnreadableFile::folder:
            return named(platform::localizable("\"%@\" is a folder. Choose the OPML file inside it, then try again."));
        case UnreadableFile::notAFile:
            return named(platform::localizable(
                "\"%@\" is not an ordinary file. Choose an OPML file saved on this computer, then try "
                "again."));
        case UnreadableFile::failed:
            return named(platform::localizable(
                "\"%@\" could not be read from its disk. Copy it to your home folder, then try again."));
        }
    }
    const auto kind = unreadableImportOf(*error);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case UnreadableImport::notOPML:
        return named(platform::localizable(
            "\"%@\" is not an OPML subscription list. Choose a file exported as OPML from a feed reader, "
            "then try again."));
    case UnreadableImport::damaged:
        return named(platform::localizable(
            "\"%@\" is an OPML subscription list, but it is damaged or cut short. Export it again from the "
            "feed reader it came from, then try again."));
    case UnreadableImport::noFeeds:
        return named(
            platform::localizable("\"%@\" lists no feeds to subscribe to. Choose another OPML file, then try again."));
    case UnreadableImport::notJSONExport:
        return named(platform::localizable(
            "\"%@\" is not a subscription export of Tarvel. Choose a JSON file that Tarvel exported, then "
            "try again."));
    case UnreadableImport::damagedJSONExport:
        return named(platform::localizable(
            "\"%@\" is a subscription export of Tarvel, but it is damaged or cut short. Export it again, "
            "then try again."));
    }
    // Reached only by a kind that has no case above. The caller then falls back to its general
    // text, so a new kind needs a case here to get words of its own.
    return std::nullopt;
}

// The imported feeds are spread over folders and the list; All Items shows their articles together.
void selectAllItems(const ServiceConnector& connector) {
    // Without a root or a sidebar there is nothing to select, and the import's result is
    // unaffected.
    auto* root = app::RootAccess::current();
    if (auto* sidebar = root ? root->streamsCtrl() : nullptr)
        sidebar->selectAllItems(connector.userid());
}

} // namespace

AddSubscriptionController::Subscribing::Subscribing(std::shared_ptr<ServiceConnector> connector,
                                                    std::vector<Reader::FeedLink> feeds,
                                                    std::vector<std::string> folders,
                                                    std::optional<std::string> newFolder)
    : Page("subscribing"), m_connector(std::move(connector)), m_feeds(std::move(feeds)), m_folders(std::move(folders)) {
    // A blank name means no new folder, so m_newFolder is left unset. Any other name is kept as
    // typed, including spaces around it.
    if (newFolder && !isBlankText(*newFolder))
        m_newFolder = std::move(newFolder);
}

void AddSubscriptionController::Subscribing::viewDidLoad() {
    Page::viewDidLoad();
    layOutProgress(*this, "title.subscribing");
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Subscribing::itemWithIdentifier(const std::string& identifier) {
    return identifier == "title.subscribing" ? titleItem(identifier, localizedString("Subscribing…"), true) : nullptr;
}

void AddSubscriptionController::Subscribing::viewDidAppear() {
    Page::viewDidAppear();
    // The page can appear more than once, but the request must go out only once. The flag is set
    // and its old value tested in one step. Trying again does not need it cleared: that goes back
    // to the earlier page, which pushes a new Subscribing.
    if (std::exchange(m_isLoading, true))
        return;
    m_spinner = startSpinning(*this);
    // The completion keeps the page until the connector answers; the answer comes back to main.
    auto self = std::static_pointer_cast<Subscribing>(shared_from_this());
    // The callback gives up its strong reference as soon as it is called, and the block posted to
    // the main queue holds only a weak one. If the flow was closed while the request ran, the
    // answer finds no page and no alert appears.
    m_connector->subscribe(m_feeds, m_folders, m_newFolder, [self](Result<> result) mutable {
        std::weak_ptr<Subscribing> weak = self;
        self.reset();
        platform::MainQueue::async([weak, result = std::move(result)] {
            if (auto page = weak.lock())
                page->finish(result.has_value(), result ? std::nullopt : reportedError(result.error()));
        });
    });
}

// Runs on the main queue. The alert says that not all feeds could be subscribed to, since the
// result does not tell which of them failed.
void AddSubscriptionController::Subscribing::finish(bool success, std::optional<Error> error) {
    if (success) {
        closeFlow();
        return;
    }
    allowInput(*this);
    askToTryAgain(*this, error, localizedString("Unable to Subscribe"),
                  localizedString("Tarvel couldn't subscribe to all selected feeds. Please try again."));
}

AddSubscriptionController::Importing::Importing(std::shared_ptr<ServiceConnector> connector,
                                                std::filesystem::path fileURL)
    : Page("importing"), m_connector(std::move(connector)), m_fileURL(std::move(fileURL)) {
}

void AddSubscriptionController::Importing::viewDidLoad() {
    Page::viewDidLoad();
    layOutProgress(*this, "title.importing");
}

std::shared_ptr<CoreBarItem> AddSubscriptionController::Importing::itemWithIdentifier(const std::string& identifier) {
    return identifier == "title.importing" ? titleItem(identifier, localizedString("Importing…"), true) : nullptr;
}

void AddSubscriptionController::Importing::viewDidAppear() {
    Page::viewDidAppear();
    // Keeps a second appearance from importing the file again.
    if (std::exchange(m_isLoading, true))
        return;
    m_spinner = startSpinning(*this);
    std::weak_ptr<Importing> weak = std::static_pointer_cast<Importing>(shared_from_this());
    // The whole file is read here, before the connector is involved, so a file that cannot be read
    // never reaches the account.
    auto bytes = readLocalFile(m_fileURL.string());
    if (!bytes) {
        // An unreadable file is no import at all: the alert says why in words of its own, the reader's go to the log.
        logLine("OPML import: " + bytes.error().detail);
        // The failure is posted instead of handled on the spot, so the alert comes up after
        // viewDidAppear has returned, just as with an answer from the connector.
        platform::MainQueue::async([weak, error = bytes.error()] {
            if (auto page = weak.lock())
                page->finish(false, false, error);
        });
        return;
    }
    auto self = std::static_pointer_cast<Importing>(shared_from_this());
    // From here the callback owns the page until the answer arrives, then passes on a weak
    // reference, as in Subscribing.
    m_connector->importOPML(std::move(*bytes), [self](Result<> result) mutable {
        std::weak_ptr<Importing> held = self;
        self.reset();
        platform::MainQueue::async([held, result = std::move(result)] {
            auto page = held.lock();
            if (!page)
                return;
            if (result) {
                page->finish(true, false, std::nullopt);
                return;
            }
            // An incomplete import may name what it left out in its message.
            const bool partial = result.error().domain == importIncompleteError().domain &&
                                 result.error().code == importIncompleteError().code;
            page->finish(false, partial, partial ? std::optional(result.error()) : reportedError(result.error()));
        });
    });
}

// There are three outcomes. Full success selects All Items and closes the flow. A partial import
// selects All Items too, since some feeds may have arrived, and then explains what is missing. A
// failure leaves the selection alone and offers another try. success and partial are never both
// true.
void AddSubscriptionController::Importing::finish(bool success, bool partial, std::optional<Error> error) {
    if (success || partial)
        selectAllItems(*m_connector);
    if (success) {
        closeFlow();
        return;
    }
    allowInput(*this);
    if (!partial) {
        // A text of our own names the file; the error goes along only when there is none, for its own wording.
        auto text = importFailureText(error, m_fileURL);
        // The order in which the arguments are evaluated does not matter: moving the string out
        // leaves the optional itself filled, so both tests of text give the same answer.
        askToTryAgain(*this, text ? std::nullopt : error, localizedString("Unable to Import"),
                      text ? std::move(*text) : localizedString("Please try again."));
        return;
    }
    std::weak_ptr<Importing> weak = std::static_pointer_cast<Importing>(shared_from_this());
    // An incomplete import whose message differs from the standard one has details to tell, and
    // that message is shown. With the standard message, or with no error, the general sentence is
    // used.
    const bool names = error && error->message != importIncompleteError().message;
    // There is one button and no second try, since part of the file is already imported.
    // Confirming closes the flow, if the page still exists.
    forms::CoreAlert::show(error, localizedString("Unable to Import"),
                           names ? error->message
                                 : localizedString("Tarvel couldn't import all feeds from the OPML file."),
                           localizedString("OK"), std::nullopt, [weak](bool) {
                               if (auto self = weak.lock())
                                   self->closeFlow();
                           });
}

} // namespace tarvel::setup
