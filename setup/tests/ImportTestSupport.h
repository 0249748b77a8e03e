/*
 * Sets up the import tests: it writes an export folder, opens the import page and walks on to the
 * pages pushed after it. Alerts, launched links and time are replaced by test versions for the
 * length of a test, so nothing waits on a person, another program or real time. The usual order is
 * writeExport, then show or presentModally, openImportPage and exportDidFinish. Each step that
 * expects a new page notes the top controller first, then triggers the push and waits for a page
 * other than that one.
 */
#pragma once

// What the tests of the previous version's import share: an export folder written by the test where the program
// looks for it, the setup list with its import row, and the pages the import pushes after it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <plist/plist.h>

#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "setup/UserSetup_ImportController.h"
#include "setup/UserSetup_ImportSelectController.h"
#include "setup/UserSetup_ImportingController.h"
#include "setup/tests/AccountSetupTestSupport.h"
#include "store/User_Defaults.h"

namespace tarvel::setup::test {

class ImportTest : public AccountSetupTest {
protected:
    using ImportPage = UserSetup::ImportController;
    using SelectPage = UserSetup::ImportSelectController;
    using ImportingPage = UserSetup::ImportingController;

    void SetUp() override {
        AccountSetupTest::SetUp();
        clockOverride.emplace(clock);
        forms::CoreAlert::setPresenter(
            [this](const forms::CoreAlert::Request& request, forms::CoreAlert::Handler answer) {
                // The alert is answered with true inside the presenting call, so code after it
                // already sees the result. Only the message is kept for the test.
                alerts.push_back(request.message);
                answer(true);
            });
        ImportPage::setLauncher([this](std::string_view uri) { launched.emplace_back(uri); });
        // Cached defaults outlive a fixture, so they are dropped here and again in TearDown to
        // keep one test's settings from reaching the next.
        User::Defaults::discardCacheForTesting();
        // Set before the list is made; openImportPage relies on the import row being first.
        previousVersion = true;
    }
    void TearDown() override {
        // The base class goes first, while the launcher, the alert presenter and the manual clock
        // still stand in for the real ones. The clock is given back last.
        AccountSetupTest::TearDown();
        ImportingPage::setCommitForTesting(nullptr);
        ImportPage::setLauncher(nullptr);
        forms::CoreAlert::setPresenter(nullptr);
        User::Defaults::discardCacheForTesting();
        clockOverride.reset();
    }

    std::filesystem::path folder() const { return *ImportPage::exportFolderURL(); }
    // users.json and one "<extId>.json" per entry of `streams`, in a fresh folder.
    void writeExport(const std::vector<User::Backup>& users,
                     const std::map<std::string, User::StreamsBackup>& streams = {}) {
        // Clears what an earlier export left, a settings file included, so writeSettings has to
        // come after this call.
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        std::ofstream(folder() / "users.json") << User::Backup::encode(users);
        // The map's key becomes the file name: an entry "shot" is written to "shot.json". A user
        // without an entry gets no file, as in an export that lacks its streams.
        for (const auto& [extId, content] : streams)
            std::ofstream(folder() / (extId + ".json")) << content.toJson().dump();
    }
    // "user-defaults.plist" from the settings, which this takes.
    void writeSettings(plist_t settings, bool binary) {
        // libplist allocates this buffer, so it is released with free once written. The settings
        // are freed here too, and the caller must not use them afterwards.
        char* bytes = nullptr;
        uint32_t length = 0;
        if (binary)
            plist_to_bin(settings, &bytes, &length);
        else
            plist_to_xml(settings, &bytes, &length);
        // The stream doesn't create directories, so the export folder must already exist. Binary
        // mode and the explicit length keep zero bytes in a binary plist intact.
        std::ofstream(folder() / "user-defaults.plist", std::ios::binary).write(bytes, length);
        free(bytes);
        plist_free(settings);
    }

    // The setup as the program shows it: its navigation presented over a screen of a toolkit window.
    void presentModally() {
        auto host = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 1000));
        presenter = std::make_shared<ui::ViewController>();
        presenter->setView(corekit::CoreKitView::create(ui::Rect(0, 0, 900, 1000)));
        host->setContentViewController(presenter);
        window = host;
        // Filling in the list here also makes openImportPage use this navigation instead of
        // calling show.
        list = List::create();
        navigation = Navigation::create();
        navigation->setViewControllers({list});
        corekit::present(*presenter, navigation, false);
        navigation->layout();
        frames(60);
    }
    // The list with its import row, and the import page that row pushes.
    std::shared_ptr<ImportPage> openImportPage() {
        if (!list)
            show();
        const auto before = navigation->viewControllers().back();
        list->tableView()->selectRow(makeIndexPath(0, 0), 0);
        return pushedPage<ImportPage>(before);
    }
    // The previous version is done: the shell posts this when it is handed our import link.
    template <typename Page> std::shared_ptr<Page> exportDidFinish() {
        // Noted before posting, because an observer may push the next page while post is still
        // running.
        const auto before = navigation->viewControllers().back();
        platform::NotificationCenter::defaultCenter().post(std::string(kDidExportFromTarvel4Notification));
        return pushedPage<Page>(before);
    }
    void press(forms::FormView::Cell& row) {
        // Sends the same event as a click to the row's inner button. A row of another kind is left
        // alone without failing.
        if (auto button = dynamic_cast<forms::FormView::ButtonCell*>(&row))
            button->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        else if (auto toggle = dynamic_cast<forms::FormView::MultiButtonCell*>(&row))
            toggle->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    }
    // Keeps the form's order and skips cells of other types; with the default type it returns
    // every cell.
    template <typename Row = forms::FormView::Cell>
    std::vector<std::shared_ptr<Row>> rows(forms::FormViewController& page) {
        std::vector<std::shared_ptr<Row>> found;
        for (const auto& cell : page.formView()->cells())
            if (auto row = std::dynamic_pointer_cast<Row>(cell))
                found.push_back(row);
        return found;
    }
    // Returns null when no row has the key, so a test that dereferences the result needs the
    // account in its export.
    std::shared_ptr<forms::FormView::MultiButtonCell> toggleRow(SelectPage& page, const std::string& key) {
        for (const auto& row : rows<forms::FormView::MultiButtonCell>(page))
            if (row->key() == key)
                return row;
        return nullptr;
    }
    // Steps the injected clock and lets main run what fell due.
    void wait(double seconds) {
        // Timers on the manual clock fall due only when it is advanced, and their work reaches
        // main only when the queue is drained, hence this order.
        clock.advance(platform::Clock::seconds(seconds));
        tarvel::test::drainMainQueue();
        frames(60);
    }
    // Frames are stepped inside the condition, because the way back is animated and would not
    // progress by polling alone.
    bool backAtTheList() {
        return runMainUntil([&] {
            frames(2);
            return navigation->pinned() == navigation->viewControllers().front();
        });
    }

    // Derives the fields from the external id: "a" gives the id "old-a" and the title "Title a".
    // The address is on the local machine, so the feed points at no outside server.
    static User::FeedBackup feed(std::string extId, bool listed, std::vector<std::string> folders = {}) {
        return {
            "old-" + extId,     extId,       listed, "Title " + extId, 0, std::nullopt, "http://127.0.0.1:9/" + extId,
            std::move(folders), std::nullopt};
    }
    // The second argument must match the external id of an exported feed to tie the article to it:
    // starred("s", "f0") belongs to feed("f0", true).
    static User::ItemBackup starred(std::string extId, std::string feedExtId) {
        return {"old-" + extId, extId,        "Item " + extId, "<p>Hello</p>", feedExtId,
                1.6e9,          std::nullopt, "Ann",           std::nullopt};
    }

    std::shared_ptr<ui::ViewController> presenter;
    platform::ManualClock clock;
    // Optional so that SetUp and TearDown decide when it is in force. It is declared after the
    // clock, so it is destroyed first and never outlives the clock it refers to.
    std::optional<platform::ClockOverride> clockOverride;
    std::vector<std::string> alerts;
    std::vector<std::string> launched;
};

} // namespace tarvel::setup::test
