#pragma once

// What the flow's tests share: accounts whose connectors record what they are asked, alerts answered by the test,
// a discovery double and the flow in a window with frames and a clock stepped by hand.

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "setup/AddSubscriptionController_Page.h"
#include "setup/FeedDiscovery.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"

namespace tarvel::setup::test {

// One subscribe call as the connector received it.
struct SubscribeCall {
    std::vector<std::string> hrefs;
    std::vector<std::string> folders;
    std::optional<std::string> newFolder;
};

// An account type whose capabilities follow its service id, and which answers subscribe and import calls only
// when the test says so (answer()).
class RecordingConnector final : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;
    bool isLocalService() const { return className() == "Tarvel.ServiceLocal"; }
    bool supportsSocialSources() const override { return isLocalService(); }
    bool canImportOPML() const override { return isLocalService(); }
    bool allowsMultipleFolders() const override { return className() != "Tarvel.ServiceTheOldReader"; }
    bool supportsFolders() const override { return className() != "Tarvel.ServiceFeedWrangler"; }
    bool canSubscribe() const override { return className() != "Tarvel.ServiceFever"; }

    void subscribe(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                   std::optional<std::string> newFolder, Completion completion) override {
        SubscribeCall call{{}, std::move(folders), std::move(newFolder)};
        for (const auto& feed : feeds)
            call.hrefs.push_back(feed.href);
        std::sort(call.hrefs.begin(), call.hrefs.end());
        std::sort(call.folders.begin(), call.folders.end());
        subscribeCalls.push_back(std::move(call));
        pending = std::move(completion);
    }
    void importOPML(std::string data, ImportCompletion completion) override {
        imports.push_back(std::move(data));
        pending = std::move(completion);
    }
    // Answers the waiting call from another thread, as connectors do.
    void answer(Result<> result) {
        auto completion = std::exchange(pending, nullptr);
        ASSERT_TRUE(completion) << "no call is waiting for its answer";
        std::thread([completion, result] { completion(result); }).join();
    }

    std::vector<SubscribeCall> subscribeCalls;
    std::vector<std::string> imports;
    std::function<void(Result<>)> pending;
};

// Answers with the feeds the test lists for a text, recording what was asked.
class FakeDiscovery final : public FeedDiscovery {
public:
    struct Answer {
        std::string link;
        std::vector<Reader::FeedLink> feeds;
        std::optional<Error> error;
    };
    void discoverFeeds(std::string_view text, Reader::FeedSource source,
                       Reader::FeedLinksCompletion completion) override {
        asked.emplace_back(std::string(text), source);
        const auto found = answers.find(std::string(text));
        if (found == answers.end())
            completion(std::string(text), std::nullopt, std::nullopt);
        else
            completion(found->second.link, found->second.feeds, found->second.error);
    }
    std::map<std::string, Answer> answers;
    std::vector<std::pair<std::string, Reader::FeedSource>> asked;
};

inline Reader::FeedLink feedLink(std::string title, std::string href) {
    Reader::FeedLink link;
    link.title = std::move(title);
    link.href = std::move(href);
    link.type = "application/rss+xml";
    return link;
}

class FlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tarvel::test::initGtk();
        for (const char* name : {"Tarvel.ServiceLocal", "Tarvel.ServiceFeedbin", "Tarvel.ServiceTheOldReader",
                                 "Tarvel.ServiceFeedWrangler", "Tarvel.ServiceFever", "Tarvel.ServiceReddit"})
            ServiceConnector::registerClass(
                name, [](const User& user) { return ServiceConnector::create<RecordingConnector>(user); });
    }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        corekit::anim::DisplayLinkManager::shared().setSource(&source);
        FeedDiscovery::setShared(discovery);
        alerts.clear();
        alertAnswers.clear();
        forms::CoreAlert::setPresenter(
            [this](const forms::CoreAlert::Request& request, forms::CoreAlert::Handler answer) {
                alerts.push_back(request);
                alertAnswers.push_back(std::move(answer));
            });
    }
    void TearDown() override {
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
        root.reset();
        flow.reset();
        tarvel::test::drainMainQueue();
        // The account rows' observers read on the store's threads; nothing of theirs may run once the test is over.
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        tarvel::test::drainMainQueue();
        forms::CoreAlert::setPresenter(nullptr);
        FeedDiscovery::setShared(nullptr);
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
    }

    // An account of the service (made when missing); answers its id.
    std::string addAccount(const std::string& serviceId, const std::string& title, std::int64_t serviceType = 3) {
        static std::atomic<int> accounts{0}; // connectors are kept per account id for the process
        const std::string extId = "user-" + std::to_string(++accounts);
        const std::string id = serviceId + "/" + extId;
        auto database = Store::realm();
        database->write([&] {
            auto service = database->object<Service>(serviceId);
            if (!service) {
                service = std::make_shared<Service>();
                service->setId(serviceId);
                service->setTitle(serviceId);
                service->setServiceType(serviceType);
                (void)database->add(service);
            }
            auto user = std::make_shared<User>();
            user->setId(id);
            user->setExtId(extId);
            user->setTitle(title);
            user->setUsername(extId + "@example.com");
            user->setService(service);
            (void)database->add(user);
        });
        return id;
    }
    std::shared_ptr<RecordingConnector> connector(const std::string& userId) {
        auto user = Store::realm()->object<User>(userId);
        return std::dynamic_pointer_cast<RecordingConnector>(
            synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*user); }));
    }
    // A listed folder or feed row of the account.
    template <typename T>
    void addStream(const std::string& userId, const std::string& extId, const std::string& title,
                   std::optional<std::string> url = std::nullopt, bool listed = true) {
        auto database = Store::realm();
        database->write([&] {
            auto user = database->object<User>(userId);
            auto stream = Streamable::fetchOrCreate<T>(user, extId, true, *database);
            stream->setTitle(title);
            stream->setListed(listed);
            if constexpr (std::is_same_v<T, Feed>)
                std::static_pointer_cast<Feed>(stream->representedObject())->setUrl(url);
            (void)database->add(stream->representedObject());
            (void)database->add(stream);
        });
    }

    // A window's controller to present the flow over.
    void showRoot(ui::Size size = {900, 800}) {
        window = corekit::CoreWindow::create(ui::Rect(0, 0, size.width, size.height));
        root = std::make_shared<corekit::tables::CoreKitViewController>();
        window->setContentViewController(root);
        ui::WindowHost::of(window); // as the program's window has one: the pages' text fields go into it
    }
    // The flow presented over a window's controller, its first page shown.
    void show(const std::shared_ptr<AddSubscriptionController>& shown, ui::Size size = {900, 800}) {
        flow = shown;
        showRoot(size);
        corekit::present(*root, flow, false);
        settle();
    }
    bool flowIsShown() const { return root && !root->presentedViewControllers().empty(); }
    // The pins' springs run out, the pages' delayed work falls due and main's queue is empty.
    void settle() {
        tarvel::test::drainMainQueue();
        for (int i = 0; i < 240; ++i)
            source.tick();
        clock.advance(platform::Clock::seconds(1));
        tarvel::test::drainMainQueue();
        for (int i = 0; i < 60; ++i)
            source.tick();
        tarvel::test::drainMainQueue();
    }
    // The page of the type in the pinned column; none when another page is pinned.
    template <typename T> std::shared_ptr<T> pinnedPage() const {
        auto pinned = flow ? flow->pinned() : nullptr;
        if (!pinned || pinned->children().empty())
            return nullptr;
        return std::dynamic_pointer_cast<T>(pinned->children().front());
    }
    // Clicks a multi-button or button row through its control, as a user would.
    static void click(const std::shared_ptr<forms::FormView::MultiButtonCell>& row) {
        ASSERT_TRUE(row);
        row->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    }
    static void click(const std::shared_ptr<forms::FormView::ButtonCell>& row) {
        ASSERT_TRUE(row);
        row->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    }
    // Answers the alert shown last.
    void answerAlert(bool first) {
        ASSERT_FALSE(alertAnswers.empty()) << "no alert is shown";
        auto answer = std::move(alertAnswers.back());
        alertAnswers.pop_back();
        answer(first);
        settle();
    }

    tarvel::test::TempStore store;
    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
    std::vector<forms::CoreAlert::Request> alerts;
    std::vector<forms::CoreAlert::Handler> alertAnswers;
    std::shared_ptr<AddSubscriptionController> flow;
    std::shared_ptr<corekit::CoreWindow> window;
    std::shared_ptr<corekit::tables::CoreKitViewController> root;
};

// The keys of the page's rows, top to bottom.
inline std::vector<std::string> rowKeys(forms::FormViewController& page) {
    std::vector<std::string> keys;
    for (const auto& cell : page.formView()->cells())
        keys.push_back(cell->key());
    return keys;
}

template <typename T> std::shared_ptr<T> rowWithKey(forms::FormViewController& page, std::string_view key) {
    for (const auto& cell : page.formView()->cells())
        if (cell->key() == key)
            if (auto typed = std::dynamic_pointer_cast<T>(cell))
                return typed;
    return nullptr;
}

// A view's rectangle in a picture of its window: y-down points from the top left.
inline ui::Rect rectInPicture(const ui::View& view, const ui::Window& window) {
    const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
    return ui::Rect(r.minX(), window.contentView()->bounds().height() - r.maxY(), r.width(), r.height());
}

// The darkest grey level in the rectangle (the mean of the components): the ink of text drawn in it.
inline double darkestInk(const tarvel::test::Screenshot& shot, ui::Rect rect) {
    double darkest = 1;
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            if (auto pixel = shot.at(x, y))
                darkest = std::min(darkest, (pixel->red + pixel->green + pixel->blue) / 3);
    return darkest;
}

} // namespace tarvel::setup::test
