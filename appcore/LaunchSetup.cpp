/*
 * Does the store work of a launch in a fixed order: open the store, wait for the service
 * catalogue, migrate the settings if the stored version differs from the running one, then queue
 * the purge, the account restore and the icon prefetch. The icon fetcher arrives separately
 * through setIconFetcher() and sits behind a lock, because the prefetch reads it in a writer
 * block. Versions are compared as dotted text, without a conversion to integers that could
 * overflow.
 */
#include "appcore/LaunchSetup.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "store/Items.h"
#include "store/ServiceCatalogue.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User_Accounts.h"

namespace tarvel::app {
namespace {

using platform::Field;

// Versions that needed no migration although they sort before 5.3.
constexpr std::string_view kMigrationExempt[] = {"4.2.4", "5.3"};
constexpr std::string_view kWhatsNewVersion = "5.3";

platform::UserDefaults& standard() {
    return *platform::UserDefaults::standard();
}

std::mutex& fetcherLock() {
    static std::mutex lock;
    return lock;
}

LaunchSetup::IconFetcher& installedFetcher() { // fetcherLock()
    static LaunchSetup::IconFetcher installed;
    return installed;
}

bool isNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Numbers of any length: leading zeros dropped, then the longer is the larger, then digit by digit.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b) {
    // Zero trims to the empty text, so "0" equals "000"; "007" against "10" becomes "7" against
    // "10", and the shorter is the smaller.
    auto trim = [](std::string_view text) {
        const auto first = text.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : text.substr(first);
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

// The next component of a dotted version, and the rest after its dot; "0" once the text is used up.
std::string_view nextComponent(std::string_view& rest) {
    if (rest.empty())
        return "0";
    const auto dot = rest.find('.');
    const auto component = rest.substr(0, dot);
    // "5." and "5" both leave an empty rest, and the empty middle component of "5..1" counts as 0.
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return component.empty() ? "0" : component;
}

} // namespace

std::atomic<bool> whatsNewPending = false;

void LaunchSetup::run() {
    // Opens the store on main first, so a file that cannot be opened meets the crash alert here.
    (void)Items::shared(*Store::realm());
    Store::IO::writer()->performAndWait(
        true, [](platform::Database& database) { ServiceCatalogue::write(database, kLocalLink); });

    const std::string stored = standard().string(kVersionKey).value_or("");
    if (stored != appVersion()) {
        // Stored before the migration, so the next launch of this version skips it. A downgrade
        // differs as well and also gets here.
        standard().set(std::string(appVersion()), kVersionKey);
        migrate(stored);
    }

    platform::MainQueue::asyncAfter(kPurgeDelay, [] { purgeDeletedOnce(); });

    // The capture reads the backup file on the calling thread, before the block is queued; the
    // block is mutable so that it can move the list on.
    Store::IO::reader()->perform(false, [backups = readBackupList()](platform::Database& database) mutable {
        User::Accounts::observeAccounts(database, std::move(backups));
    });
    Store::IO::writer()->perform(false, [](platform::Database& database) { prefetchSubscriptionIcons(database); });
}

void LaunchSetup::migrate(std::string_view oldVersion) {
    // Set on a first launch and for the exempt versions too: the early returns below skip just the
    // what's-new flag and the font.
    standard().set(true, kCloudFeedsNeedsUpdateKey);
    logLine("needs update!!!");
    if (oldVersion.empty())
        return;
    if (std::find(std::begin(kMigrationExempt), std::end(kMigrationExempt), oldVersion) != std::end(kMigrationExempt))
        return;
    if (compareVersions(oldVersion, kWhatsNewVersion) >= 0)
        return;
    whatsNewPending.store(true);
    const auto fontKey = Settings::rawValue(Settings::Key::articleFont);
    // An absent setting reads as the default font, so just a stored retired name is rewritten and
    // announced.
    if (standard().string(fontKey).value_or(std::string(kDefaultArticleFont)) == kRetiredArticleFont) {
        standard().set(std::string(kDefaultArticleFont), fontKey);
        Settings::postDidChange(Settings::Key::articleFont);
        Settings::postDidChange(Settings::Key::anyArticleSetting);
    }
}

void LaunchSetup::prefetchSubscriptionIcons(platform::Database& database) {
    IconFetcher fetch;
    {
        // Copied under the lock and called outside it, so a fetch may itself call setIconFetcher()
        // without a deadlock and a long query does not hold up an install.
        std::lock_guard guard(fetcherLock());
        fetch = installedFetcher();
    }
    if (!fetch)
        return;
    for (const auto& stream : database.query<Stream>().filter(Field(Stream::Properties::listed) == true)) {
        if (auto link = stream->link())
            fetch(*link, false);
    }
}

void LaunchSetup::purgeDeletedOnce() {
    if (!Store::purgePosted())
        Store::purgeDeleted();
}

std::optional<std::vector<User::Backup>> LaunchSetup::readBackupList() {
    auto backups = User::Accounts::readBackupFile();
    if (!backups)
        return std::nullopt;
    return std::move(*backups);
}

std::strong_ordering LaunchSetup::compareVersions(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        const auto left = nextComponent(a);
        const auto right = nextComponent(b);
        // "5.10" against "5.3": the first components tie, then 10 beats 3 by value. A non-number
        // on either side makes both compare as text.
        const auto order = isNumber(left) && isNumber(right) ? compareNumbers(left, right) : left.compare(right) <=> 0;
        if (order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

void LaunchSetup::setIconFetcher(IconFetcher fetcher) {
    std::lock_guard guard(fetcherLock());
    installedFetcher() = std::move(fetcher);
}

} // namespace tarvel::app
