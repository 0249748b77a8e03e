/*
 * Test doubles and a fixture for the sharing tests, which turn what a share entry does into plain
 * strings a test can compare. A test sets the account flags, the installed applications or a
 * view's context, gets its list of services and picks one with the lookup helpers. What the
 * service then does lands in the environment's calls, the launches or the system log, in the order
 * it happened. The fixture puts the fakes in place and clears the process-wide registry and
 * settings before and after each test, so no state passes from one test to the next.
 */
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/DefaultBrowser.h"
#include "appcore/ShareEnvironment.h"
#include "appcore/SharingService.h"
#include "appcore/SystemSharingRegistry.h"
#include "corekit/base/CoreContextShareable.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app::test {

// The accounts that exist and every action the entries asked for, one line each.
class FakeShareEnvironment final : public ShareEnvironment {
public:
    // No account exists until a test sets its flag.
    bool readLater = false, instapaper = false, pocket = false;
    std::optional<std::string> clipboard;
    std::vector<std::string> calls;

    bool hasReadLaterAccount() override { return readLater; }
    bool hasInstapaperAccount() override { return instapaper; }
    bool hasPocketAccount() override { return pocket; }
    // The clipboard holds just the last text copied, while the calls keep every copy in its place
    // among the other actions.
    void copyText(const std::string& text) override {
        clipboard = text;
        calls.push_back("copy " + text);
    }
    void copyImage(const ui::ImageRef&) override { calls.push_back("copy image"); }
    void downloadVideo(const std::string& url) override { calls.push_back("download " + url); }
    void saveImage(const std::string& url) override { calls.push_back("save image " + url); }
    // A missing item id is written as "-", so an absent id still takes its place in the line:
    // "read later - " and then the address.
    void saveToReadLater(const std::optional<std::string>& itemId, const std::string& url) override {
        calls.push_back("read later " + itemId.value_or("-") + " " + url);
    }
    void shareToInstapaper(const std::optional<std::string>& itemId, const std::string& url) override {
        calls.push_back("instapaper " + itemId.value_or("-") + " " + url);
    }
    void shareToPocket(const std::optional<std::string>& itemId, const std::string& url) override {
        calls.push_back("pocket " + itemId.value_or("-") + " " + url);
    }
    // The word "background" is added only for a background open, so a test that expects a
    // foreground open compares against the line without it.
    void openInBrowser(const std::string& desktopId, const std::string& url, bool background) override {
        calls.push_back("open " + desktopId + " " + url + (background ? " background" : ""));
    }
    void mailUnavailable(const std::string& url) override { calls.push_back("no mail " + url); }
};

class FakeApps final : public AppInfoProvider {
public:
    std::map<std::string, std::string> installed;
    std::vector<std::string> launches;
    // The id is copied into a string because the map's default comparison looks up by its own key
    // type. An id that was not put into the map counts as not installed.
    std::optional<std::string> applicationName(std::string_view desktopId) override {
        auto found = installed.find(std::string(desktopId));
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return std::nullopt; }
    // Succeeds for every id, installed or not; only the default launch can be made to fail.
    bool launch(std::string_view desktopId, std::string_view url) override {
        launches.push_back(std::string(desktopId) + " " + std::string(url));
        return true;
    }
    bool defaultLaunches = true; // false: the desktop has no application for the address
    // The attempt is recorded before the result is given, so a refused launch leaves its line too.
    bool launchDefault(std::string_view url) override {
        launches.push_back("default " + std::string(url));
        return defaultLaunches;
    }
};

// A system service that records what it was performed with.
struct SystemPerformance {
    std::vector<std::string> items;
    std::optional<std::string> subject;
};

// The log is captured by reference and must outlive the registration; the fixture's own log does,
// because the registry is emptied in TearDown, before the members are destroyed. The identifier is
// copied into the closure, so a temporary may be passed.
inline void registerFakeSystemService(const std::string& identifier, std::vector<SystemPerformance>& log) {
    SystemSharingRegistry::shared().add(identifier, [identifier, &log](const ShareItems&) {
        return SharingService::system(
            identifier, identifier, ui::Image::empty(), [](const ShareItems&) { return true; },
            [&log](const ShareItems& items, const std::optional<std::string>& subject) {
                SystemPerformance performed;
                // Only the text of each item is kept, in the order the items were given.
                for (const auto& item : items)
                    performed.items.push_back(item.text);
                performed.subject = subject;
                log.push_back(std::move(performed));
            });
    });
}

// A view with a sharing context, as the page and the image viewer are.
class ContextView final : public ui::View, public corekit::CoreContextShareable {
public:
    std::optional<SharingContext> context;
    bool viewsImages = false;
    std::vector<ui::ImageRef> viewed;
    std::optional<SharingContext> sharingContext() const override { return context; }
    bool canViewImage() const override { return viewsImages; }
    void viewImage(const ui::ImageRef& image) override { viewed.push_back(image); }
};

// The identifiers of a list, "-" for each separator.
inline std::vector<std::string> identifiers(const SharingServices& services) {
    std::vector<std::string> ids;
    for (const auto& service : services)
        ids.push_back(service->isSeparator() ? "-" : service->identifier());
    return ids;
}

// Gives the first match, or null when the list has no such service, so a test can also check that
// an entry is absent.
inline std::shared_ptr<SharingService> find(const SharingServices& services, std::string_view identifier) {
    auto found = std::find_if(services.begin(), services.end(),
                              [&](const auto& service) { return service->identifier() == identifier; });
    return found == services.end() ? nullptr : *found;
}

// The fakes installed, the registry emptied and the sharing settings cleared around each test.
class SharingTest : public testing::Test {
protected:
    // Clearing happens here as well as in TearDown, since tests outside this fixture may have left
    // entries or settings behind.
    void SetUp() override {
        ShareEnvironment::install(environment);
        SystemSharingRegistry::shared().removeAll();
        clearSettings();
    }
    void TearDown() override {
        ShareEnvironment::install(nullptr);
        SystemSharingRegistry::shared().removeAll();
        clearSettings();
    }
    static platform::UserDefaults& settings() { return *tarvel::test::TempStore::programSettings(); }
    // Removes just these three keys; a test that stores any other setting has to remove it itself.
    static void clearSettings() {
        for (auto key : {"app.toolbar-sharing-services", "toolbar.com.tarvelapp.internal.ReadLater",
                         "browser.open-links-in-background"})
            settings().removeObject(key);
    }

    // Shared with the installed environment, so the test keeps a handle through which it sets
    // accounts and reads the calls.
    std::shared_ptr<FakeShareEnvironment> environment = std::make_shared<FakeShareEnvironment>();
    FakeApps apps;
    // Built from the fake above, so it has to be declared after it. Members are destroyed in
    // reverse order, which ends the override while the fake still exists.
    AppInfoProvider::Override appsInstalled{apps};
    std::vector<SystemPerformance> systemLog;
};

} // namespace tarvel::app::test
