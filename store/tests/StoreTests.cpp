/*
 * Runs the store's opening, its crash guard and its reset against a temporary home folder and
 * checks what is left on disk. The crash tests act out a launch in a fixed order: a flag goes into
 * the user defaults, Launch installs a fake presenter with a ready answer, armOpeningCrashGuard()
 * runs, and then Store::realm() opens the database. The reset tests call resetDatabase() directly
 * and compare file names and contents. The presenter and the first-open mark belong to Store
 * itself, so they outlast a single test unless it sets them anew.
 */
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/tests/FakeStoreAlertPresenter.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using platform::Database;
using Response = StoreAlertPresenter::Response;

namespace fs = std::filesystem;

// What is on disk, as a second process would read it at its next start.
bool crashFlagOnDisk() {
    return platform::UserDefaults::open(platform::UserDefaults::standard()->file(),
                                        platform::UserDefaults::Sharing::thisProcess)
        ->boolValue(kCrashedOnOpeningRealm);
}

// A database with one row, every connection to it closed again, as a previous run leaves it.
void leaveDatabaseWithRow(const fs::path& path) {
    auto opened = Database::open(*Store::configuration());
    // A failed ASSERT returns only from the function it stands in, so a failure here ends this
    // helper and the calling test still goes on.
    ASSERT_TRUE(opened);
    (*opened)->write([&] {
        auto service = std::make_shared<Service>();
        service->setId("Kept");
        ASSERT_TRUE((*opened)->add(service).has_value());
    });
    ASSERT_TRUE(fs::exists(path));
}

// Bare names in a set, because directory_iterator visits the entries in no specified order.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Acts out a launch: the guard is armed, then the first opening of the process, then the queued clearing.
struct Launch {
    // Shared with Store, so a test can set its hook before the opening and read what was shown
    // afterwards.
    std::shared_ptr<test::FakeStoreAlertPresenter> presenter;
    explicit Launch(Result<Response> answer)
        : presenter(std::make_shared<test::FakeStoreAlertPresenter>(std::move(answer))) {
        Store::setAlertPresenter(presenter);
        // An earlier test in this process may have opened a store already, so the mark has to be
        // set again before each launch.
        Store::setFirstOpen(true);
    }
    ~Launch() { Store::setAlertPresenter(nullptr); }
};

TEST(Store, ConfigurationOpensDefaultRealmInTheApplicationSupportFolder) {
    test::TempStore store;
    auto configuration = Store::configuration();
    EXPECT_EQ(configuration->path, store.home() / "data" / "Tarvel" / "default.realm");
    EXPECT_EQ(configuration->schemaVersion, 2);
    EXPECT_EQ(applicationSupportPath(), (store.home() / "data" / "Tarvel").string() + "/");
    EXPECT_EQ(applicationSupportPath("default.realm"), configuration->path.string());

    struct Case {
        std::uint64_t total, used;
        bool compact;
    };
    // The limit lies just above one and a half times the used bytes: 150 for 100 stays as it is,
    // 151 for 100 compacts. An empty file is left alone, and 4096 for 1 shows that a small file is
    // compacted too.
    for (const Case& c : {Case{150, 100, false}, Case{151, 100, true}, Case{0, 0, false}, Case{4096, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.used));
        EXPECT_EQ(configuration->shouldCompactOnOpen(c.total, c.used), c.compact);
    }
}

TEST(Store, ANormalStartAsksNothingAndTheFlagLastsUntilTheLaunchIsOver) {
    test::TempStore store;
    platform::UserDefaults::standard()->set(false, kCrashedOnOpeningRealm);
    Launch launch(Response::reset);

    // Arming has to read the old flag before it writes the new one: here the last start counts as
    // clean although the file already says true.
    ASSERT_TRUE(Store::armOpeningCrashGuard());
    EXPECT_FALSE(Store::crashedOnLastOpen());
    EXPECT_TRUE(crashFlagOnDisk()); // durable before the open begins
    auto database = Store::realm();
    ASSERT_TRUE(database);
    EXPECT_TRUE(launch.presenter->shown.empty());
    EXPECT_TRUE(crashFlagOnDisk());

    // The clearing is only queued here and runs once runMainUntil lets the main queue go on.
    platform::MainQueue::async(Store::clearOpeningCrashFlag);
    EXPECT_TRUE(
        test::runMainUntil([] { return !platform::UserDefaults::standard()->boolValue(kCrashedOnOpeningRealm); }));
    EXPECT_FALSE(crashFlagOnDisk());
}

TEST(Store, ACrashedStartAsksOnceAndOnlyTheResetButtonLosesTheData) {
    struct Case {
        const char* name;
        // A Result and not a bare Response, so that a presenter which fails to ask can be acted
        // out; that failure must keep the data as well.
        Result<Response> answer;
        bool keepsData;
    };
    const Case cases[] = {
        {"Continue", Response::keep, true},
        {"closed", Response::closed, true},
        {"failed", fail(Error{.message = "no display"}), true},
        {"Reset Tarvel", Response::reset, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a folder of its own, since the reset case moves the database away.
        test::TempStore store;
        leaveDatabaseWithRow(store.databasePath());
        platform::UserDefaults::standard()->set(true, kCrashedOnOpeningRealm); // the last start died while opening
        Launch launch(c.answer);
        bool flagWhileAsked = false;
        // Reads the file while the question is still up: a process that ends at that moment must
        // find the flag at its next start.
        launch.presenter->onPresent = [&] { flagWhileAsked = crashFlagOnDisk(); };

        ASSERT_TRUE(Store::armOpeningCrashGuard());
        EXPECT_TRUE(Store::crashedOnLastOpen());
        auto database = Store::realm();
        Store::realm(); // later openings never ask again
        // Opens once from another thread; get() waits for it, so a second alert would be recorded
        // before the count below is checked.
        std::async(std::launch::async, [] { Store::realm(); }).get();

        ASSERT_EQ(launch.presenter->shown.size(), 1u);
        const StoreAlert& alert = launch.presenter->shown[0];
        EXPECT_EQ(alert.message, "Tarvel crashed the last time it was trying to open its database.");
        EXPECT_NE(alert.info.find("You can \"Continue\" to try again or \"Reset Tarvel\""), std::string::npos);
        EXPECT_EQ(alert.keepButton, "Continue");
        EXPECT_EQ(alert.resetButton, "Reset Tarvel");
        EXPECT_TRUE(flagWhileAsked);
        EXPECT_EQ(database->object<Service>("Kept") != nullptr, c.keepsData);
        bool moved = false;
        for (const auto& name : fileNames(store.databasePath().parent_path()))
            moved = moved || name.starts_with("default-corrupted-");
        EXPECT_EQ(moved, !c.keepsData);
    }
}

TEST(Store, AResetMovesTheFileWithItsCompanionsAndTheSavedWindowState) {
    test::TempStore store;
    const fs::path path = store.databasePath();
    fs::create_directories(path.parent_path());
    // Plain text is enough because a reset only moves the files. Each content ends in its own
    // suffix, which later shows whether a companion was paired with the right name.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::ofstream(path.string() + suffix) << "page data" << suffix;
    platform::UserDefaults::standard()->set("Local/1/item", "app.state.item");
    platform::UserDefaults::standard()->set(3, "app.state.stream.type");
    platform::UserDefaults::standard()->set(true, "app.keep.me");

    ASSERT_TRUE(Store::resetDatabase());

    const auto names = fileNames(path.parent_path());
    ASSERT_EQ(names.size(), 4u);
    // A name such as default-corrupted-12.5.realm-wal gives "-wal" as group 1. For the main file
    // the group is empty with length 0, so the same code below serves all four files.
    const std::regex copy(R"(default-corrupted-[0-9]+\.[0-9]+\.realm(-wal|-shm|-journal)?)");
    std::string stem;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, copy));
        std::ifstream in(path.parent_path() / name);
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "page data" + match[1].str()); // each companion beside its own file
        // Cutting off the companion's ending must leave the same base for every file, or the
        // copies could not be opened together.
        const std::string base = name.substr(0, name.size() - match[1].length());
        EXPECT_TRUE(stem.empty() || stem == base);
        stem = base;
    }
    EXPECT_FALSE(platform::UserDefaults::standard()->hasValue("app.state.item"));
    EXPECT_FALSE(platform::UserDefaults::standard()->hasValue("app.state.stream.type"));
    EXPECT_TRUE(platform::UserDefaults::standard()->boolValue("app.keep.me"));

    // The next opening starts an empty store at the configured place.
    auto database = Store::realm();
    EXPECT_TRUE(database->objects<Service>().empty());
    EXPECT_TRUE(fs::exists(path));
}

TEST(Store, AResetIsRefusedWhileAConnectionIsOpenAndQuietWithoutAFile) {
    test::TempStore store;
    EXPECT_TRUE(Store::resetDatabase()); // nothing to move
    EXPECT_FALSE(fs::exists(store.databasePath()));

    auto database = Store::realm();
    platform::UserDefaults::standard()->set("Local/1/item", "app.state.item");
    // The connection held by database is what causes the refusal, and it comes before anything is
    // touched: the file and the saved window state are both still there.
    auto refused = Store::resetDatabase();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The database cannot be reset while it is open.");
    EXPECT_EQ(fileNames(store.databasePath().parent_path()).count("default.realm"), 1u);
    EXPECT_TRUE(platform::UserDefaults::standard()->hasValue("app.state.item"));
    EXPECT_TRUE(database->objects<Service>().empty()); // the open connection still works
}

} // namespace
} // namespace tarvel
