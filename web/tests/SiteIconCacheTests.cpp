#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Image.h"
#include "web/BoundedImageDecoder.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconDrawing.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web {
namespace {

using tarvel::test::FakeServer;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

FakeServer::Response png(int side) {
    return {.body = test::pngBytes(side, side, 0x3366ccff), .contentType = "image/png"};
}

FakeServer::Response page(std::string links) {
    return {.body = "<html><head>" + links + "</head><body></body></html>", .contentType = "text/html"};
}

std::size_t countRequests(const FakeServer& server, std::string_view method, std::string_view path) {
    std::size_t count = 0;
    for (const auto& request : server.requests())
        count += request.method == method && request.path == path;
    return count;
}

class SiteIconCacheTest : public ::testing::Test {
protected:
    SiteIconCacheTest() {
        SiteIconCache::Configuration configuration;
        configuration.baseFolder = m_temp.path() / "CoreWebImage";
        configuration.now = [this] { return m_now.load(); };
        cache = SiteIconCache::create(std::move(configuration));
    }
    ~SiteIconCacheTest() override {
        cache->waitUntilIdle();
        tarvel::test::drainMainQueue();
    }

    std::filesystem::path folderOf(const std::string& key) const { return *cache->iconFolder(key); }

    tarvel::test::TempDir m_temp;
    std::atomic<double> m_now{1'000'000};
    FakeServer server;
    std::shared_ptr<SiteIconCache> cache;
};

TEST_F(SiteIconCacheTest, StoresTheLargestSquareIconAndAnnouncesItOnceOnMain) {
    server.respond("GET", "/",
                   page(R"(<link rel="icon" sizes="16x16" href="/i16.png"><link rel="icon" sizes="180x180" )"
                        R"(href="/i180.png"><link rel="icon" sizes="32x32" href="/i32.png">)"));
    server.respond("GET", "/i16.png", png(16));
    server.respond("GET", "/i32.png", png(32));
    server.respond("GET", "/i180.png", png(180));
    const std::string key = server.url("/");
    std::vector<std::pair<std::string, bool>> announced;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSiteIconDidBecomeAvailable), [&](const platform::Notification& notification) {
            auto object = notification.object.as<std::string>();
            announced.emplace_back(object ? *object : "", platform::MainQueue::isCurrent());
        });

    cache->fetch(key, false);
    EXPECT_EQ(cache->registeredState(key), SiteIconRun::State::fetching);
    cache->waitUntilIdle();
    ASSERT_TRUE(tarvel::test::drainMainQueue());

    EXPECT_FALSE(cache->registeredState(key)) << "a finished run leaves the registry";
    const auto folder = folderOf(key);
    EXPECT_EQ(folder, m_temp.path() / "CoreWebImage" / "icons" / ("127.0.0.1:" + std::to_string(server.port())));
    auto stored = ui::Image::fromFile(folder / "icon.tiff");
    ASSERT_TRUE(stored) << "icon.tiff decodes";
    EXPECT_EQ((*stored)->pixelWidth(), 180);
    EXPECT_EQ((*stored)->pixelHeight(), 180);
    EXPECT_EQ(readFile(folder / "date"), "1000000.0");
    ASSERT_EQ(announced.size(), 1U);
    EXPECT_EQ(announced[0].first, key);
    EXPECT_TRUE(announced[0].second) << "posted on main";
    EXPECT_EQ(countRequests(server, "GET", "/i16.png") + countRequests(server, "GET", "/i32.png"), 2U)
        << "smaller icons come first in the page's order";

    const auto before = server.requests().size();
    cache->fetch(key, false);
    cache->waitUntilIdle();
    EXPECT_EQ(server.requests().size(), before) << "an existing icon needs no run";
}

TEST_F(SiteIconCacheTest, LooksAtASiteAgainOnlyAfterADay) {
    const std::string key = server.url("/");
    cache->fetch(key, false);
    cache->waitUntilIdle();
    const auto first = server.requests().size();
    ASSERT_GT(first, 0U);
    EXPECT_FALSE(std::filesystem::exists(folderOf(key) / "icon.tiff")) << "a site without pictures";
    EXPECT_EQ(readFile(folderOf(key) / "date"), "1000000.0");

    m_now = 1'000'000 + 86399.5;
    cache->fetch(key, false);
    cache->waitUntilIdle();
    EXPECT_EQ(server.requests().size(), first) << "within the day";
    EXPECT_EQ(readFile(folderOf(key) / "date"), "1000000.0") << "left as it was";

    m_now = 1'000'000 + 86400;
    cache->fetch(key, false);
    cache->waitUntilIdle();
    EXPECT_GT(server.requests().size(), first) << "exactly a day later";
    EXPECT_EQ(readFile(folderOf(key) / "date"), "1086400.0");

    const auto second = server.requests().size();
    cache->fetch(key, true);
    cache->waitUntilIdle();
    EXPECT_GT(server.requests().size(), second) << "force skips the date";
}

TEST_F(SiteIconCacheTest, BadDateFilesCountAsMissing) {
    const std::string key = server.url("/");
    for (const std::string text : {"0", "-5", "soon", "1e400", "1000000.0 "}) {
        std::filesystem::create_directories(folderOf(key));
        std::ofstream(folderOf(key) / "date") << text;
        const auto before = server.requests().size();
        cache->fetch(key, false);
        cache->waitUntilIdle();
        EXPECT_GT(server.requests().size(), before) << text;
    }
}

TEST_F(SiteIconCacheTest, AFeedKeyTriesItsHintFirstAndFetchesTheSiteRoot) {
    auto hints =
        platform::UserDefaults::open(m_temp.path() / "favicons.json", platform::UserDefaults::Sharing::thisProcess);
    const std::string key = server.url("/feeds/rss.xml");
    hints->set(platform::PropertyValue(server.url("/hint.png")), key);
    SiteIconCache::Configuration configuration;
    configuration.baseFolder = m_temp.path() / "CoreWebImage";
    configuration.hints = hints;
    auto hinted = SiteIconCache::create(std::move(configuration));
    server.respond("GET", "/hint.png", png(40));
    server.respond("GET", "/favicon.ico", png(40));
    hinted->fetch(key, false);
    hinted->waitUntilIdle();

    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 3U);
    EXPECT_EQ(requests[0].path, "/") << "a key with \"rss\" fetches the site's root";
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "HEAD /hint.png");
    EXPECT_EQ(countRequests(server, "GET", "/feeds/rss.xml"), 0U);
    EXPECT_EQ(countRequests(server, "GET", "/favicon.ico"), 1U) << "below 96 pixels the search goes on";
    EXPECT_TRUE(std::filesystem::exists(*hinted->iconFolder(key) / "icon.tiff"));
    EXPECT_EQ(hinted->iconFolder(key)->filename(), "rss.xml");
}

TEST_F(SiteIconCacheTest, HeadMustAnswer200Or405BeforeTheDownload) {
    server.respond("HEAD", "/favicon.ico", {.status = 405});
    server.respond("GET", "/favicon.ico", png(32));
    server.respond("HEAD", "/apple-touch-icon.png", {.status = 403});
    server.respond("GET", "/apple-touch-icon.png", png(120));
    server.respond("HEAD", "/apple-touch-icon-precomposed.png", {.status = 404});
    server.respond("GET", "/apple-touch-icon-precomposed.png", png(150));
    const std::string key = server.url("/");
    cache->fetch(key, false);
    cache->waitUntilIdle();

    EXPECT_EQ(countRequests(server, "GET", "/favicon.ico"), 1U) << "405 still gets the GET";
    EXPECT_EQ(countRequests(server, "GET", "/apple-touch-icon.png"), 0U) << "403 does not";
    EXPECT_EQ(countRequests(server, "GET", "/apple-touch-icon-precomposed.png"), 0U) << "404 does not";
    auto stored = ui::Image::fromFile(folderOf(key) / "icon.tiff");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->pixelWidth(), 32);
}

TEST_F(SiteIconCacheTest, TheFeedsOfOneSiteAskItsRootIconsOnceAWhile) {
    // Two feeds' pages without icon links: each asks for its own page, the root's three candidates refuse once.
    const auto roots = [&] {
        return countRequests(server, "HEAD", "/favicon.ico") + countRequests(server, "HEAD", "/apple-touch-icon.png") +
               countRequests(server, "HEAD", "/apple-touch-icon-precomposed.png");
    };
    for (const char* path : {"/a/", "/b/"}) {
        cache->fetch(server.url(path), false);
        cache->waitUntilIdle();
    }
    EXPECT_EQ(countRequests(server, "GET", "/a/") + countRequests(server, "GET", "/b/"), 2U);
    EXPECT_EQ(roots(), 3U) << "asked for the first feed only";

    // A root icon that appears is found by a forced look, and by any feed once the refusal is old.
    server.respond("HEAD", "/favicon.ico", {});
    server.respond("GET", "/favicon.ico", png(32));
    cache->fetch(server.url("/c/"), false);
    cache->waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(folderOf(server.url("/c/")) / "icon.tiff")) << "within the memory";
    cache->fetch(server.url("/a/"), true);
    cache->waitUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(folderOf(server.url("/a/")) / "icon.tiff")) << "forced";
    m_now = m_now + SiteIconCache::kRefusedCandidateMemory;
    cache->fetch(server.url("/d/"), false);
    cache->waitUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(folderOf(server.url("/d/")) / "icon.tiff"));
}

TEST_F(SiteIconCacheTest, SkipsSvgCaseSensitivelyAndNonSquarePictures) {
    server.respond("GET", "/",
                   page(R"(<link rel="icon" href="/a.svg"><link rel="icon" href="/b.SVG">)"
                        R"(<link rel="apple-touch-icon" href="/wide.png">)"));
    server.respond("GET", "/b.SVG", png(48));
    server.respond("GET", "/wide.png", {.body = test::pngBytes(120, 90, 0xff0000ff), .contentType = "image/png"});
    server.respond("GET", "/favicon.ico", png(64));
    const std::string key = server.url("/");
    cache->fetch(key, false);
    cache->waitUntilIdle();

    EXPECT_EQ(countRequests(server, "HEAD", "/a.svg") + countRequests(server, "GET", "/a.svg"), 0U);
    EXPECT_EQ(countRequests(server, "HEAD", "/b.SVG"), 1U);
    EXPECT_EQ(countRequests(server, "GET", "/wide.png"), 1U);
    auto stored = ui::Image::fromFile(folderOf(key) / "icon.tiff");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->pixelWidth(), 64) << "the square favicon, not the 120 × 90 touch icon";
}

TEST_F(SiteIconCacheTest, RefusesOversizedBodiesAndDownscalesLargeIcons) {
    server.respond("GET", "/", page(R"(<link rel="icon" href="/huge.png"><link rel="icon" href="/big.png">)"));
    FakeServer::Response huge = png(64);
    huge.body.append(SiteIconCache::kMaximumIconBodySize, '\0');
    server.respond("GET", "/huge.png", huge);
    server.respond("GET", "/big.png", png(2048));
    const std::string key = server.url("/");
    cache->fetch(key, false);
    cache->waitUntilIdle();

    auto stored = ui::Image::fromFile(folderOf(key) / "icon.tiff");
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->pixelWidth(), 1024) << "decoded straight to the cap";
    EXPECT_EQ((*stored)->pixelHeight(), 1024);
}

TEST_F(SiteIconCacheTest, ConcurrentFetchesOfOneKeyMakeOneRun) {
    std::promise<void> bothAsked;
    auto asked = bothAsked.get_future().share();
    server.handle("GET", "/", [asked](const FakeServer::Request&) {
        asked.wait();
        return FakeServer::Response{.status = 404};
    });
    const std::string key = server.url("/");
    std::thread first([&] { cache->fetch(key, false); });
    std::thread second([&] { cache->fetch(key, false); });
    first.join();
    second.join();
    bothAsked.set_value();
    cache->waitUntilIdle();
    EXPECT_EQ(countRequests(server, "GET", "/"), 1U);
}

TEST_F(SiteIconCacheTest, IconFoldersStayUnderTheBase) {
    const auto icons = m_temp.path() / "CoreWebImage" / "icons";
    const std::string longName(300, 'a');
    struct Case {
        std::string key;
        std::optional<std::filesystem::path> folder;
    };
    const std::vector<Case> cases = {
        {"https://example.com/feed/", icons / "example.com" / "feed"},
        {"http://www.example.com/", icons / "example.com"},
        {"https://example.com/a?b=c", icons / "example.com" / "a?b=c"},
        {"   ", std::nullopt},
        {"https://", std::nullopt},
        {"https://../../../etc", icons / "%2E%2E" / "%2E%2E" / "%2E%2E" / "etc"},
        {"https://host/./x", icons / "host" / "%2E" / "x"},
        {"https://host//x", icons / "host" / "%" / "x"},
        {std::string("https://host/a\0b", 16), icons / "host" / "a%00b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache->iconFolder(c.key), c.folder) << c.key;

    const auto hashed = cache->iconFolder("https://host/" + longName);
    ASSERT_TRUE(hashed);
    EXPECT_EQ(hashed->parent_path(), icons / "host");
    EXPECT_LE(hashed->filename().string().size(), 255U);
    EXPECT_NE(cache->iconFolder("https://host/" + longName + "b"), hashed);

    const std::string escaping = "https://../../escaped";
    cache->fetch(escaping, false);
    cache->waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(m_temp.path() / "escaped"));
    EXPECT_TRUE(std::filesystem::exists(*cache->iconFolder(escaping) / "date")) << "the run stayed inside";
    EXPECT_TRUE(cache->isInsideIconFolders(*cache->iconFolder(escaping) / "date"));
    EXPECT_FALSE(cache->isInsideIconFolders(icons / ".." / "x"));
    EXPECT_FALSE(cache->isInsideIconFolders("img/a.jpg"));
}

TEST_F(SiteIconCacheTest, TwitterNames) {
    const auto folder = *cache->iconFolder("https://twitter.com/someone");
    struct Case {
        std::string input;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {"https://twitter.com/someone", "someone"},
        {"https://twitter.com/someone?lang=en", "someone"},
        {"https://twitter.com/someone/", std::nullopt},
        {"https://twitter.com/home", std::nullopt},
        {"https://twitter.com/", ""},
        {"https://mobile.twitter.com/someone", std::nullopt},
        {"https://example.com/someone", std::nullopt},
        {"https://twitter.com/someone/status/123", std::nullopt},
        {"twitter.com", std::nullopt},
        {(folder / "icon.tiff").string(), "someone"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache->twitterName(c.input), c.name) << c.input;
}

TEST_F(SiteIconCacheTest, TwitterAvatarIsAskedForOnceAndStoredBesideTheIcon) {
    std::atomic<int> asked{0};
    SiteIconCache::Configuration configuration;
    configuration.baseFolder = m_temp.path() / "CoreWebImage";
    configuration.hasTwitterAccount = [] { return true; };
    configuration.twitterUser = [&asked](const std::string& name, auto completion) {
        ++asked;
        EXPECT_EQ(name, "someone");
        std::thread([completion] { completion(test::pngBytes(73, 73, 0x00ff00ff)); }).detach();
    };
    auto twitter = SiteIconCache::create(std::move(configuration));
    const std::string profile = "https://twitter.com/someone";
    std::vector<std::string> announced;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSiteIconDidBecomeAvailable), [&](const platform::Notification& notification) {
            announced.push_back(*notification.object.as<std::string>());
        });

    EXPECT_FALSE(twitter->storedIcon(profile)) << "nothing stored yet";
    EXPECT_FALSE(twitter->storedIcon(profile));
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !announced.empty(); }));
    EXPECT_EQ(asked.load(), 1) << "once a process run";
    EXPECT_EQ(announced, std::vector<std::string>{profile});
    auto avatar = twitter->storedIcon(profile);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->pixelWidth(), 73);
    EXPECT_TRUE(std::filesystem::exists(*twitter->iconFolder(profile) / "twitter.tiff"));

    EXPECT_FALSE(twitter->twitterAvatar(*twitter->iconFolder(profile) / "icon.tiff", true));
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return announced.size() == 2; }));
    EXPECT_EQ(asked.load(), 2) << "force asks again";
}

TEST(BoundedImageDecoder, RefusesAbsurdSizesAndDecodesLargeOnesSmaller) {
    const BoundedImageDecoder decoder{.downscaleAbove = 1024, .refuseAbove = 16384};
    EXPECT_FALSE(decoder.decode(test::pngBytes(20000, 1, 0xffffffff))) << "wider than any icon";
    auto wide = decoder.decode(test::pngBytes(4096, 1024, 0xffffffff));
    ASSERT_TRUE(wide);
    EXPECT_EQ((*wide)->pixelWidth(), 1024);
    EXPECT_EQ((*wide)->pixelHeight(), 256) << "the ratio kept";
    EXPECT_FALSE(decoder.decode("")) << "no bytes";
    EXPECT_FALSE(decoder.decode("GIF89a and then nothing"));
}

TEST(SiteIconTiff, TheSaverRoundTripsPixelsAndAlpha) {
    for (const std::uint32_t rgba : {0x804020ffU, 0x80402080U}) {
        auto image = ui::Image::decode(test::pngBytes(5, 3, rgba));
        ASSERT_TRUE(image);
        auto tiff = tiffRepresentation(**image);
        ASSERT_TRUE(tiff) << "gdk-pixbuf's tiff saver is installed";
        auto back = BoundedImageDecoder().decode(*tiff);
        ASSERT_TRUE(back);
        const auto before = (*image)->bitmap(), after = (*back)->bitmap();
        ASSERT_EQ(after.width, 5);
        ASSERT_EQ(after.height, 3);
        for (int shift = 0; shift < 32; shift += 8) // premultiplying again may round a step
            EXPECT_NEAR(static_cast<int>((after.pixel(4, 2) >> shift) & 0xff),
                        static_cast<int>((before.pixel(4, 2) >> shift) & 0xff), 1)
                << std::hex << rgba;
    }
}

} // namespace
} // namespace tarvel::web
