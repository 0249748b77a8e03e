/*
 * Checks which entries a share list holds, in what order, and what each entry does when it runs.
 * The fixture's build() asks the shared system registry for services that match the items and
 * hands them to a builder made from the request; results are compared as identifier lists.
 * Accounts, installed browsers, the context view and the system services are fakes that record
 * into shared logs, so an entry's effect is read from those logs after perform(). Since the
 * registry is shared, fakes have to be registered before build() runs.
 */
#include <any>
#include <functional>

#include <gtest/gtest.h>

#include "appcore/ShareListBuilder.h"
#include "appcore/tests/SharingTestSupport.h"
#include "corekit/base/ImageContext.h"

namespace tarvel::app {
namespace {

using test::ContextView;
using test::identifiers;

constexpr const char* kCopyLink = "com.tarvelapp.internal.CopyLink";
constexpr const char* kReadLater = "com.tarvelapp.internal.ReadLater";
constexpr const char* kInstapaper = "com.tarvelapp.internal.Instapaper";
constexpr const char* kPocket = "com.tarvelapp.internal.Pocket";
// Used twice: as the id under which the fake system service is registered and as the id expected
// in the built list.
constexpr const char* kSystem = "org.example.share";

class ShareListBuilderTest : public test::SharingTest {
protected:
    // The registry is queried at the moment of the call with the same items the builder gets, so a
    // service registered afterwards is absent from the returned list. Each call makes its own
    // builder, so nothing carries over from one request to the next.
    SharingServices build(const ShareRequest& request, const ShareItems& items) {
        return ShareListBuilder(request).sharingServices(items, SystemSharingRegistry::shared().services(items));
    }
    // Draws a new image on each call. A test that compares image references has to keep the one it
    // shared instead of calling this again.
    static ui::ImageRef picture() {
        return corekit::makeImage({4, 4}, 1, [](ui::GraphicsContext& context) {
            context.setFillColor(ui::Color::black());
            context.fillRect({0, 0, 4, 4});
        });
    }
};

TEST_F(ShareListBuilderTest, EntriesFollowTheAccountsBrowsersContextAndCallerInOrder) {
    struct Case {
        const char* name;
        // Runs after the fakes are reset and before the list is built. Changes to the view matter
        // only when withView is set, because otherwise the request never receives it.
        std::function<void(test::FakeShareEnvironment&, test::FakeApps&, ContextView&)> setUp;
        std::optional<std::string> itemId;
        bool withView;
        bool withAddress;
        bool withImage;
        // The full list in order, with "-" for a separator. Neighbouring and trailing separators
        // count: the cases with an address end in "-", while those with only an image end in the
        // system service.
        std::vector<std::string> expected;
    };
    const auto none = [](auto&, auto&, auto&) {};
    const Case cases[] = {
        {"a web address alone", none, std::nullopt, false, true, false, {kCopyLink, "-", kSystem, "-"}},
        {"every read-later account",
         [](auto& env, auto&, auto&) { env.readLater = env.instapaper = env.pocket = true; },
         std::nullopt,
         false,
         true,
         false,
         {kCopyLink, "-", kReadLater, kInstapaper, kPocket, "-", kSystem, "-"}},
        {"a Pocket article drops only the Pocket entry",
         [](auto& env, auto&, auto&) { env.readLater = env.instapaper = env.pocket = true; },
         "Pocket/u1/42",
         false,
         true,
         false,
         {kCopyLink, "-", kReadLater, kInstapaper, "-", kSystem, "-"}},
        {"installed browsers in the table's order",
         [](auto&, auto& installed, auto&) {
             // Firefox is installed first here but Brave is expected first, so the installation
             // order does not decide. The desktop id also differs from the id in the entry:
             // firefox-esr.desktop appears as org.mozilla.firefox.
             installed.installed = {{"firefox-esr.desktop", "Firefox ESR"}, {"brave-browser.desktop", "Brave"}};
         },
         std::nullopt,
         false,
         true,
         false,
         {kCopyLink, "-", kSystem, "-", "com.tarvelapp.browser.com.brave.Browser",
          "com.tarvelapp.browser.org.mozilla.firefox", "-"}},
        {"a video string that is no web address",
         [](auto&, auto&, auto& view) {
             // The items carry both an address and an image, yet only the system service remains.
             // A video value in the context suppresses the link and image entries even when it is
             // not usable as a video address.
             view.context = {{"video", std::string("javascript:alert(1)")}};
         },
         std::nullopt,
         true,
         true,
         true,
         {kSystem, "-"}},
        {"a web video",
         [](auto&, auto&, auto& view) {
             // The same items as in the case above, now with an https video: the two video entries
             // appear, followed by two separators in a row, and there is still no Copy Link.
             view.context = {{"video", std::string("https://v.example.com/a.mp4")}};
         },
         std::nullopt,
         true,
         true,
         true,
         {"com.tarvelapp.internal.CopyVideoLink", "com.tarvelapp.internal.DownloadVideo", "-", "-", kSystem, "-"}},
        {"an image without a context view", none, std::nullopt, false, false, true, {kSystem}},
        {"an image in a context that names it and shows images",
         [](auto&, auto&, auto& view) {
             // With both the image address and viewsImages set, all three image entries appear.
             // The next case has neither and keeps only Copy Image.
             view.context = {{"image", std::string("https://i.example.com/a.png")}};
             view.viewsImages = true;
         },
         std::nullopt,
         true,
         false,
         true,
         {"com.tarvelapp.internal.ViewImage", "com.tarvelapp.internal.CopyImage", "com.tarvelapp.internal.SaveImage",
          "-", kSystem}},
        {"an image in a context without its address",
         [](auto&, auto&, auto& view) { view.context = ContextView::SharingContext{}; },
         std::nullopt,
         true,
         false,
         true,
         {"com.tarvelapp.internal.CopyImage", "-", kSystem}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *environment = test::FakeShareEnvironment{};
        // The fakes and the registry outlive a loop pass, so each case has to empty them first.
        // Without this, browsers or services left by one case would show up in the expected list
        // of the next.
        apps.installed.clear();
        SystemSharingRegistry::shared().removeAll();
        test::registerFakeSystemService(kSystem, systemLog);
        auto view = std::make_shared<ContextView>();
        c.setUp(*environment, apps, *view);
        ShareItems items;
        // When both flags are set the address goes in before the picture, so the items have the
        // same order in each mixed case.
        if (c.withAddress)
            items.push_back(ShareItem::address("https://example.com/a"));
        if (c.withImage)
            items.push_back(ShareItem::picture(picture()));
        ShareRequest request;
        request.itemId = c.itemId;
        if (c.withView)
            request.view = view;
        EXPECT_EQ(identifiers(build(request, items)), c.expected);
    }
}

TEST_F(ShareListBuilderTest, CallerServicesComeFirstAndTheReadingListOnlyWithTheSystemsService) {
    // Neither of these two ids shows up in the list. The first makes the app's own ReadingList
    // entry appear, and the second adds nothing.
    test::registerFakeSystemService(std::string(kSystemReadingListServiceId), systemLog);
    test::registerFakeSystemService("com.tarvelapp.5.ShareExtension", systemLog);
    ShareRequest request;
    // The caller brings its own separator; it is the "-" right after the read entry in the
    // expected list.
    request.additionalServices = SharingServices{SharingService::markRead([] {}), SharingService::separator()};
    const auto list = build(request, {ShareItem::address("https://example.com/a")});
    EXPECT_EQ(identifiers(list), (std::vector<std::string>{"com.tarvelapp.internal.item.read", "-", kCopyLink, "-",
                                                           "com.tarvelapp.internal.ReadingList", "-", "-"}))
        << "the system's own reading list and the share extension are never proposed as they are";

    // Performed with no items, yet the address still arrives: the entry works on what was given
    // when the list was built.
    test::find(list, "com.tarvelapp.internal.ReadingList")->perform({});
    ASSERT_EQ(systemLog.size(), 1u);
    EXPECT_EQ(systemLog[0].items, std::vector<std::string>{"https://example.com/a"});

    // The system's reading list is still registered at this point, so the address scheme alone
    // decides that the entry is missing.
    const auto mail = build({}, {ShareItem::address("mailto:someone@example.com")});
    EXPECT_EQ(test::find(mail, "com.tarvelapp.internal.ReadingList"), nullptr) << "only web addresses";
}

TEST_F(ShareListBuilderTest, WrappedSystemServicesGetTheTitleAsSubjectNotAsAnItem) {
    test::registerFakeSystemService(kSystem, systemLog);
    ShareRequest request;
    // The percent sequences would come out changed if the title were ever used as a format string.
    request.itemTitle = "50% off %@ %s";
    const auto list = build(request, {ShareItem::address("https://example.com/a")});
    auto wrapper = test::find(list, kSystem);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->title(), kSystem);
    // The plain string passed along does not reach the system service. Its log shows the address
    // as the only item, and the request's title travels separately as the subject.
    wrapper->perform({ShareItem::address("https://example.com/a"), ShareItem::string("ignored")});
    ASSERT_EQ(systemLog.size(), 1u);
    EXPECT_EQ(systemLog[0].items, std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(systemLog[0].subject, "50% off %@ %s") << "the title as it stands";
}

TEST_F(ShareListBuilderTest, EntriesDoWhatTheyName) {
    environment->readLater = environment->instapaper = environment->pocket = true;
    apps.installed = {{"google-chrome.desktop", "Chrome"}};
    // This setting is what puts the word "background" at the end of the expected browser call.
    settings().set(true, "browser.open-links-in-background");
    auto view = std::make_shared<ContextView>();
    view->context = {{"image", std::string("https://i.example.com/a.png")}};
    view->viewsImages = true;
    ShareRequest request;
    request.view = view;
    // An item from a non-Pocket account, so the Pocket entry stays in the list and can be
    // performed below.
    request.itemId = "Feedbin/u/7";
    const auto image = picture();
    const auto list = build(request, {ShareItem::address("https://example.com/a"), ShareItem::picture(image)});
    // The ids are performed in the order in which their calls are expected in the log. Eight
    // entries run but only seven calls are logged, because ViewImage reports to the view instead
    // of the environment.
    for (const auto* id : {kCopyLink, "com.tarvelapp.internal.ViewImage", "com.tarvelapp.internal.CopyImage",
                           "com.tarvelapp.internal.SaveImage", kReadLater, kInstapaper, kPocket,
                           "com.tarvelapp.browser.com.google.Chrome"}) {
        auto service = test::find(list, id);
        ASSERT_NE(service, nullptr) << id;
        service->perform({});
    }
    EXPECT_EQ(environment->calls,
              (std::vector<std::string>{
                  "copy https://example.com/a", "copy image", "save image https://i.example.com/a.png",
                  "read later Feedbin/u/7 https://example.com/a", "instapaper Feedbin/u/7 https://example.com/a",
                  "pocket Feedbin/u/7 https://example.com/a",
                  "open google-chrome.desktop https://example.com/a background"}));
    ASSERT_EQ(view->viewed.size(), 1u);
    // Compares with the very image that was shared, so a copy handed to the view would fail.
    EXPECT_EQ(view->viewed[0], image);

    auto video = std::make_shared<ContextView>();
    video->context = {{"video", std::string("https://v.example.com/a.mp4")}};
    ShareRequest videoRequest;
    videoRequest.view = video;
    // The environment is the same one as above; without clearing, the seven earlier calls would
    // precede the two expected here.
    environment->calls.clear();
    // The shared item has a different address from the video, so the expected calls prove that
    // both entries use the context's video address.
    const auto videoList = build(videoRequest, {ShareItem::address("https://example.com/a")});
    test::find(videoList, "com.tarvelapp.internal.CopyVideoLink")->perform({});
    test::find(videoList, "com.tarvelapp.internal.DownloadVideo")->perform({});
    EXPECT_EQ(environment->calls,
              (std::vector<std::string>{"copy https://v.example.com/a.mp4", "download https://v.example.com/a.mp4"}));
}

} // namespace
} // namespace tarvel::app
