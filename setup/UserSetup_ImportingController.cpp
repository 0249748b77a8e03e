/*
 * Brings the accounts chosen from an export into the store while a spinner turns. viewDidLoad puts
 * the spinner up and calls startImport, which queues one block on the writer: read the exported
 * settings, open a write transaction, add the accounts, commit. After a commit the settings are
 * laid over the added accounts and finish runs on main a second later; after a failed commit
 * importDidFail runs there instead. The block works on copies of the page's lists and holds the
 * page weakly, so the page may close at any moment.
 */
#include "setup/UserSetup_ImportingController.h"

#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "corekit/base/CoreKitView.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/support/Monitor.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"
#include "preferences/accounts/UserSettingsForm.h"
#include "setup/PropertyListReader.h"
#include "setup/UserSetup_ImportController.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnector.h"

namespace tarvel::setup {

using ImportingController = UserSetup::ImportingController;
using platform::localizedString;
using platform::PropertyValue;

namespace {

constexpr std::string_view kImportingTitleItem = "title.importing";
constexpr double kFinishDelay = 1.0; // long enough to see that the import happened

// Returned by reference, so setCommitForTesting writes the same function that the writer block in
// startImport reads. An empty function stands for the database's own commit.
ImportingController::Commit& commitOverride() {
    static ImportingController::Commit commit; // set by tests before an import starts
    return commit;
}

// The indeterminate spinner: twelve spokes, the brightest one moving round twelve times a second while the view is
// in a window.
class Spinner final : public corekit::CoreKitView {
public:
    static constexpr double kSide = 32;
    // Sets the pace as well as the picture: a step waits 1.0 / kSpokes seconds, so a full turn
    // takes about one second whatever the count.
    static constexpr int kSpokes = 12;

    static std::shared_ptr<Spinner> create(ui::Rect frame) {
        auto spinner = std::make_shared<Spinner>(frame);
        return spinner;
    }
    using CoreKitView::CoreKitView;

    int phase() const { return m_phase; }

    void draw(ui::GraphicsContext& context, ui::Rect) override {
        const auto bounds = this->bounds();
        const double radius = std::min(bounds.width(), bounds.height()) / 2;
        const ui::Point centre{bounds.midX(), bounds.midY()};
        const auto colour = face()->title;
        context.setLineWidth(std::max(2.0, radius / 5));
        context.setLineCap(ui::GraphicsContext::LineCap::round);
        for (int i = 0; i < kSpokes; ++i) {
            // Spoke 0 lies at minus 90 degrees instead of along the x axis, and each further one
            // is 30 degrees on.
            const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
            // How many steps ago this spoke was the brightest. kSpokes is added first because the
            // remainder of a negative number is negative in C++: phase 2 and spoke 5 give -3 + 12
            // = 9.
            const int age = (m_phase - i + kSpokes) % kSpokes;
            // Fades evenly from the full colour at age 0 to a quarter of its alpha at age 11. The
            // 0.75 comes first in the product, so the division is not an integer one.
            context.setStrokeColor(colour.withAlpha(colour.alpha() * (1.0 - 0.75 * age / (kSpokes - 1))));
            ui::Path spoke;
            spoke.moveTo({centre.x + std::cos(angle) * radius * 0.5, centre.y + std::sin(angle) * radius * 0.5});
            spoke.lineTo({centre.x + std::cos(angle) * radius * 0.9, centre.y + std::sin(angle) * radius * 0.9});
            context.strokePath(spoke);
        }
    }

    // Also called when the view leaves its window, hence the test of window(). The flag keeps a
    // view that changes windows between two steps from starting a second chain, which would double
    // the speed.
    void viewDidMoveToWindow() override {
        CoreKitView::viewDidMoveToWindow();
        if (window() && !m_turning) {
            m_turning = true;
            turn(std::static_pointer_cast<Spinner>(shared_from_this()));
        }
    }

private:
    // Each step queues the next one, so a single chain runs per view. It ends when the view is
    // gone or out of a window; clearing m_turning then lets viewDidMoveToWindow start it again.
    static void turn(const std::weak_ptr<Spinner>& weak) {
        platform::MainQueue::asyncAfter(1.0 / kSpokes, [weak] {
            auto spinner = weak.lock();
            if (!spinner)
                return;
            if (!spinner->window()) {
                spinner->m_turning = false;
                return;
            }
            spinner->m_phase = (spinner->m_phase + 1) % kSpokes;
            spinner->setNeedsDisplay();
            turn(weak);
        });
    }

    int m_phase = 0;
    bool m_turning = false;
};

// The intervals the account pages offer, the Feedly page's three and six hours included.
const std::set<std::int64_t>& syncIntervals() {
    // Built once, on first use. The language makes this initialisation thread-safe, which matters
    // because the check runs on the writer.
    static const std::set<std::int64_t> intervals = [] {
        std::set<std::int64_t> values{180, 360};
        for (const auto& [value, label] : accounts::UserSettingsForm::intervalChoices())
            values.insert(value);
        return values;
    }();
    return intervals;
}

// Taken from the form's choices alone, so changing the choices there also changes which exported
// lengths are accepted.
const std::set<std::int64_t>& archiveLengths() {
    static const std::set<std::int64_t> lengths = [] {
        std::set<std::int64_t> values;
        for (const auto& [value, label] : accounts::UserSettingsForm::maxArchiveChoices())
            values.insert(value);
        return values;
    }();
    return lengths;
}

// A flag missing from this list would count as an unknown key in isUsable, and its value would be
// kept whatever its kind.
bool isBooleanKey(std::string_view key) {
    using Key = User::Defaults::Key;
    for (Key known :
         {Key::sharingOnly, Key::syncingOnWake, Key::syncingSkipServerRefresh, Key::imageCachingUnread,
          Key::imageCachingStarred, Key::iconBadge, Key::readingOnScroll, Key::forceFullSync, Key::listTagsInStarred})
        if (User::Defaults::rawValue(known) == key)
            return true;
    return false;
}

// Whether a value under a key this program reads is one it can use; any value under another key is kept.
bool isUsable(std::string_view key, const PropertyValue& value) {
    using Key = User::Defaults::Key;
    if (isBooleanKey(key))
        return value.isBool();
    // Strictly an integer: a double or a flag in these keys is a value of another kind.
    const bool isInteger = value.isInteger();
    // The fallback of 0 cannot let a wrong kind through, since each test below asks for isInteger
    // too: a string under readingMark yields 0 here and is still refused.
    const std::int64_t integer = isInteger ? value.integerValue().value_or(0) : 0;
    if (key == User::Defaults::rawValue(Key::syncingInterval))
        return isInteger && syncIntervals().contains(integer);
    if (key == User::Defaults::rawValue(Key::syncingMaxArchive))
        return isInteger && archiveLengths().contains(integer);
    if (key == User::Defaults::rawValue(Key::readingMark))
        return isInteger && (integer == 0 || integer == 1);
    return true;
}

// Writer, after the commit: each account's settings from the export, over what its first load gave it.
void takeOverSettings(const std::vector<std::string>& ids, const PropertyValue::Dictionary& settings,
                      platform::Database& database) {
    // The ids are those importAccounts reported as added, so an account it did not add keeps the
    // settings it has. An account without a dictionary in the export is passed over.
    for (const auto& id : ids) {
        auto entry = settings.find(id);
        if (entry == settings.end() || !entry->second.dictionary())
            continue;
        auto user = database.object<User>(id);
        if (!user)
            continue;
        const auto values = ImportingController::importableSettings(*entry->second.dictionary());
        if (values.empty())
            continue;
        auto defaults = User::Defaults::forUser(*user);
        // Taken over quietly, as settings from elsewhere are: nothing is shown that would need telling.
        synchronized(*defaults, [&] {
            // The exported value wins where both have the key; keys the export lacks keep what the
            // first load set.
            for (const auto& [key, value] : values)
                defaults->data().insert_or_assign(key, value);
        });
        // One save for each account, once all its values are in.
        defaults->save();
    }
}

} // namespace

std::shared_ptr<ImportingController> ImportingController::create(std::vector<User::Backup> users,
                                                                 std::map<std::string, User::StreamsBackup> streams) {
    return std::make_shared<ImportingController>(std::move(users), std::move(streams));
}

ImportingController::ImportingController(std::vector<User::Backup> users,
                                         std::map<std::string, User::StreamsBackup> streams)
    : m_users(std::move(users)), m_streams(std::move(streams)) {
    setId("form-importing");
}

// Needs an object already held by a shared_ptr, so it cannot be called from the constructor.
std::shared_ptr<ImportingController> ImportingController::self() {
    return std::dynamic_pointer_cast<ImportingController>(shared_from_this());
}

// Passing an empty function brings the database's own commit back.
void ImportingController::setCommitForTesting(Commit commit) {
    commitOverride() = std::move(commit);
}

// Each failure ends in an empty dictionary, so the accounts are imported without their settings
// instead of not at all. A missing folder or file is normal and not logged; an unreadable file or
// one of another shape is.
PropertyValue::Dictionary ImportingController::readSettings(const std::optional<std::filesystem::path>& folder) {
    if (!folder)
        return {};
    const auto file = *folder / kSettingsFileName;
    // This overload reports trouble through the code instead of throwing, so a file that cannot be
    // examined counts as absent.
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
        return {};
    auto list = PropertyListReader::read(file);
    if (!list) {
        logLine("import: settings not taken over: " + list.error().detail);
        return {};
    }
    if (const auto* dictionary = list->dictionary())
        return *dictionary;
    logLine("import: settings not taken over: " + file.string() + " holds no dictionary");
    return {};
}

// A refused value costs only its own key, the rest of the account's settings still come over. A
// readingMark of 1 is kept, for example, while a 2 is logged and dropped.
PropertyValue::Dictionary ImportingController::importableSettings(const PropertyValue::Dictionary& settings) {
    PropertyValue::Dictionary kept;
    for (const auto& [key, value] : settings) {
        if (key == User::Defaults::rawValue(User::Defaults::Key::sortSubscriptions))
            continue;
        if (!isUsable(key, value)) {
            logLine("import: setting " + key + " skipped: not a value this program reads");
            continue;
        }
        kept.emplace(key, value);
    }
    return kept;
}

std::vector<std::string> ImportingController::importAccounts(const std::vector<User::Backup>& users,
                                                             const std::map<std::string, User::StreamsBackup>& streams,
                                                             platform::Database& database) {
    // An account deleted before and not purged yet still holds its id, and the add would skip the account; it goes
    // now, inside this transaction, so the account comes over in its place.
    for (const auto& backup : users) {
        // The id is built from service and external id. Only a deleted account under it is purged;
        // a live one is left alone.
        auto stale = database.object<User>(User::identifier(backup.serviceId, backup.extId));
        if (stale && stale->deleted())
            stale->purge(database);
    }
    return User::Accounts::importAccounts(users, streams, database);
}

void ImportingController::viewDidLoad() {
    FormViewController::viewDidLoad();
    setHasToolbar(false);
    auto form = formView();
    form->setSpacingTop(corekit::nav::CoreBarItem::Title::regularHeaderHeight());
    const double side = Spinner::kSide;
    // In a form 400 wide that starts at 0 the spinner's left edge is at 200 - 16 = 184. The
    // flexible margins on both sides keep it centred when the form is resized.
    auto spinner = Spinner::create(ui::Rect(form->bounds().midX() - side / 2, 100, side, side));
    spinner->setAutoresizingMask(ui::View::Autoresizing::minXMargin | ui::View::Autoresizing::maxXMargin);
    form->addSubview(spinner);
    m_spinner = spinner;
    startImport();
}

void ImportingController::startImport() {
    std::weak_ptr<ImportingController> weak = self();
    // The page's two lists never change after it is made: the block takes copies and the page weakly.
    Store::IO::writer()->perform(false, [weak, users = m_users, streams = m_streams](platform::Database& database) {
        // A page closed before the block gets its turn imports nothing. The pointer is not kept,
        // so closing later does not stop the import; only the callbacks on main are then skipped.
        if (!weak.lock())
            return;
        // Read before the transaction opens, so that it is not held open while a file is parsed.
        const auto settings = readSettings(ImportController::exportFolderURL());
        database.beginWrite();
        auto added = importAccounts(users, streams, database);
        // Settings go to all added accounts, but only those that are neither deleted nor for
        // sharing only are synced. Ids are kept instead of objects because finish looks them up
        // again on main.
        std::vector<std::string> syncIds;
        for (const auto& id : added)
            if (auto user = database.object<User>(id); user && !user->deleted() && !user->sharingOnly())
                syncIds.push_back(id);
        const auto& commit = commitOverride();
        auto committed = commit ? commit(database) : database.tryCommitWrite();
        // A commit can fail and leave the transaction open, as an injected one does that returns
        // an error without touching the database. It has to be rolled back before the writer goes
        // on.
        if (!committed && database.isInWriteTransaction())
            database.cancelWrite();
        if (!committed) {
            platform::MainQueue::async([weak, error = committed.error()] {
                if (auto page = weak.lock())
                    page->importDidFail(error);
            });
            // Leaves before the settings and the syncs, which are meant for committed accounts
            // only.
            return;
        }
        // Done before finish is queued, so the first sync starts with the exported settings in
        // place.
        takeOverSettings(added, settings, database);
        platform::MainQueue::asyncAfter(kFinishDelay, [weak, syncIds = std::move(syncIds)] {
            if (auto page = weak.lock())
                page->finish(syncIds);
        });
    });
}

// An account that vanished during the delay is skipped. The flow closes without waiting for the
// syncs it has started.
void ImportingController::finish(const std::vector<std::string>& syncIds) {
    auto database = Store::realm();
    for (const auto& id : syncIds)
        if (auto user = database->object<User>(id))
            userConnector(*user)->sync({});
    corekit::dismissFromPresenter(*this);
}

void ImportingController::importDidFail(const Error& error) {
    logLine("import: not committed: " + error.detail);
    std::weak_ptr<ImportingController> weak = self();
    forms::CoreAlert::runModal(localizedString("Unable to Import"),
                               localizedString("Tarvel could not save the accounts from Tarvel 4. Nothing was "
                                               "imported."),
                               localizedString("OK"), std::nullopt, [weak](bool) {
                                   // The alert has a single button, so its answer is not looked
                                   // at; the page may have gone while it was open.
                                   if (auto page = weak.lock())
                                       returnToFirstColumn(*page);
                               });
}

// --- bar ---

std::vector<std::string> ImportingController::navigationBarItemIdentifiers() const {
    return {std::string(kImportingTitleItem)};
}

std::shared_ptr<corekit::nav::CoreBarItem> ImportingController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != kImportingTitleItem)
        return nullptr;
    auto item =
        corekit::nav::CoreBarItem::Title::create(identifier, corekit::nav::CoreBarItem::Title::SizeMode::regular);
    item->labels()->setTitle(localizedString("  Importing\u2026"));
    item->labels()->expandedAlignment = corekit::TextAlignment::center;
    item->labels()->layoutLabels();
    item->setAssociatedScrollView(scrollView());
    return item;
}

} // namespace tarvel::setup
