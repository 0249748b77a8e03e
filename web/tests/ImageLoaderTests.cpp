/*
 * Tests the image loader and the parts around it against a fake server and a temporary folder, so
 * cache, downloads and network traffic can be checked exactly. A recording task is handed to the
 * loader, which answers it from its own threads; the test blocks until the task has ended and then
 * compares what was recorded with the requests the server saw. Tests about stopping and cancelling
 * hold the server's answer back, which fixes the order of events without sleeping. Further
 * fixtures extend the basic one with a Downloads folder and with sources that answer without the
 * web, while the cache, file naming and WebKit task are also tested on their own.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/URLError.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/webkit/FakePage.h"
#include "platform/webkit/WebContext.h"
#include "web/BuiltInImageSources.h"
#include "web/ImageLoader.h"
#include "web/ImageLoader_Thumbnail.h"
#include "web/SiteIconCache.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web {
namespace {

using namespace std::chrono_literals;

// Records every answer; tells apart "never answered" from "answered late" by waiting for the end it expects.
class RecordingTask final : public CoreSchemeTask {
public:
    RecordingTask(std::string address, Kind kind = Kind::webView, HeaderFields fields = {})
        : m_kind(kind), m_address(std::move(address)), m_fields(std::move(fields)) {}
    Kind kind() const override { return m_kind; }
    const std::string& address() const override { return m_address; }
    const HeaderFields& headerFields() const override { return m_fields; }
    // Called from the loader's threads while the test thread may be reading, so the recorded state
    // is changed under the lock.
    void sendResponse(const platform::HTTPURLResponse& response) override {
        const std::lock_guard lock(m_lock);
        answers.push_back("response");
        status = response.statusCode;
    }
    // The pieces are joined but not listed in answers: a complete success reads "response",
    // "finish", however many pieces the body came in.
    void sendData(std::string_view data) override {
        const std::lock_guard lock(m_lock);
        body.append(data);
    }
    void finish() override { end("finish", std::nullopt); }
    void fail(const Error& failure) override { end("fail", failure); }

    // Returns false after ten seconds instead of hanging the run. The predicate reads ended under
    // the lock, so an end that came before this call is noticed at once.
    bool waitForEnd() {
        std::unique_lock lock(m_lock);
        return m_ended.wait_for(lock, 10s, [&] { return ended; });
    }
    // A copy taken under the lock, for tasks that may still be answered or must never be. Such
    // tasks have no end to wait for.
    std::vector<std::string> answersSoFar() {
        const std::lock_guard lock(m_lock);
        return answers;
    }

    // Tests read these fields without the lock once waitForEnd has returned true; before that,
    // answersSoFar is the way to look.
    std::vector<std::string> answers;
    int status = 0;
    std::string body;
    std::optional<Error> error;
    bool ended = false;

private:
    // Shared by finish and fail, so error is empty after a success. A second end would add another
    // entry to answers, which is how a task answered twice shows up in the comparisons.
    void end(std::string what, std::optional<Error> failure) {
        {
            const std::lock_guard lock(m_lock);
            answers.push_back(std::move(what));
            error = std::move(failure);
            ended = true;
        }
        // Notified after the inner block has released the lock, so the woken thread can take it
        // right away.
        m_ended.notify_all();
    }
    Kind m_kind;
    std::string m_address;
    HeaderFields m_fields;
    std::mutex m_lock;
    std::condition_variable m_ended;
};

// A server answer held back until the test lets it go.
struct Gate {
    std::promise<void> open;
    // Shared, because one gate can hold several server answers at once and each handler needs its
    // own copy to wait on.
    std::shared_future<void> opened = open.get_future().share();
    bool released = false;
    void release() {
        // A promise can be fulfilled once and throws the second time. The flag lets a test release
        // the gate itself and the destructor run afterwards.
        if (!released)
            open.set_value();
        released = true;
    }
    // A failed ASSERT leaves the test early; releasing here keeps server threads from waiting
    // forever on a gate that nobody opens.
    ~Gate() { release(); }
};

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { makeLoader(); }
    // Runs before any member is destroyed. This matters for a derived fixture whose members the
    // loader's callbacks use: those members would otherwise go before the loader, which belongs to
    // the base class.
    void TearDown() override { loader.reset(); }

    void makeLoader() {
        // The fixture's old loader is let go before the new one opens the same cache folder.
        // Called in the middle of a test, this acts as a restart: what the new loader knows must
        // come from disk.
        loader.reset();
        loader = ImageLoader::create({.cacheFolder = folder.path() / "cache", .downloadsFolder = downloads()});
    }
    std::filesystem::path downloads() const { return folder.path() / "Downloads"; }
    std::string pageAddress(std::string_view path) const { return "tarvel-" + server.url(path); }
    std::size_t requestsFor(std::string_view path) const {
        // Counts in a snapshot, so requests arriving meanwhile do not disturb the iteration.
        const auto requests = server.requests();
        return std::ranges::count_if(requests, [&](const auto& request) { return request.path == path; });
    }
    void serveImage(const std::string& path) { server.respond("GET", path, {.body = png, .contentType = "image/png"}); }
    void serveHeld(const std::string& path, Gate& gate) {
        // The future by value: a server thread may still wake after the test's gate is gone.
        server.handle("GET", path, [opened = gate.opened, this](const tarvel::test::FakeServer::Request&) {
            opened.wait();
            return tarvel::test::FakeServer::Response{.body = png, .contentType = "image/png"};
        });
    }

    tarvel::test::TempDir folder;
    tarvel::test::FakeServer server;
    std::string png = test::pngBytes(2, 2, 0x3366ccff);
    std::shared_ptr<ImageLoader> loader;
};

TEST_F(ImageLoaderTest, OneAddressIsDownloadedOnceAndThenServedFromTheCacheAcrossARestart) {
    serveImage("/a.png");
    auto first = std::make_shared<RecordingTask>(pageAddress("/a.png"));
    auto second = std::make_shared<RecordingTask>(pageAddress("/a.png"));
    loader->startTask(first);
    // Whether the second task joins the running download or comes late enough for the cache, the
    // server must see one request.
    loader->startTask(second);
    ASSERT_TRUE(first->waitForEnd());
    ASSERT_TRUE(second->waitForEnd());

    EXPECT_EQ(requestsFor("/a.png"), 1u);
    for (const auto& task : {first, second}) {
        // Comparing the whole list also rules out a repeated response or a second end.
        EXPECT_EQ(task->answers, (std::vector<std::string>{"response", "finish"}));
        EXPECT_EQ(task->status, 200);
        EXPECT_EQ(task->body, png);
    }
    EXPECT_FALSE(loader->isFetching(server.url("/a.png")));

    makeLoader();
    const auto entry = loader->cachedResponse(server.url("/a.png")); // without the prefix: the same entry
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data, png);
    EXPECT_EQ(entry->response.statusCode, 200);
    EXPECT_EQ(entry->response.headerFields, (platform::ResponseHeaderFields{{"Content-Type", "image/png"}}));
}

TEST_F(ImageLoaderTest, AStopWhileWaitingIsNeverAnsweredAndFreesNothingOfTheDownloader) {
    Gate gate;
    serveHeld("/held.png", gate);
    auto owner = std::make_shared<RecordingTask>(pageAddress("/held.png"));
    auto waiter = std::make_shared<RecordingTask>(pageAddress("/held.png"));
    loader->startTask(owner);
    // Once the request has reached the server, the first task surely holds the address. Without
    // this wait the second task could become the downloader and the test would check the wrong
    // role.
    ASSERT_TRUE(server.waitForRequests(1));
    loader->startTask(waiter);
    loader->stopTask(waiter);
    // The downloader still holds the address: a stopped waiter must not free it for a second download.
    EXPECT_TRUE(loader->isFetching(server.url("/held.png")));

    gate.release();
    ASSERT_TRUE(owner->waitForEnd());
    // An answer to the stopped waiter could still come after the owner's end, so the queue is
    // drained before checking that nothing arrived.
    loader->queue().waitUntilAllFinished();
    EXPECT_TRUE(waiter->answersSoFar().empty());
    EXPECT_FALSE(loader->isFetching(server.url("/held.png")));
    EXPECT_EQ(requestsFor("/held.png"), 1u);
}

TEST_F(ImageLoaderTest, AStoppedDownloaderFreesItsAddressAndIsNeverAnswered) {
    Gate gate;
    serveHeld("/slow.png", gate);
    auto task = std::make_shared<RecordingTask>(pageAddress("/slow.png"));
    loader->startTask(task);
    ASSERT_TRUE(server.waitForRequests(1));
    loader->stopTask(task);
    // The address is free as soon as stopTask returns, although the server is still holding its
    // answer back.
    EXPECT_FALSE(loader->isFetching(server.url("/slow.png")));
    gate.release();
    loader->queue().waitUntilAllFinished();

    serveImage("/after.png"); // a later request runs: the session delivered the stopped task's end by then
    auto later = std::make_shared<RecordingTask>(pageAddress("/after.png"));
    loader->startTask(later);
    ASSERT_TRUE(later->waitForEnd());
    EXPECT_TRUE(task->answersSoFar().empty());
}

TEST_F(ImageLoaderTest, ResponsesAreAcceptedByStatusAndTypeAndOnlyAcceptedOnesAreCached) {
    // One row per answer of the server. The paths differ, so an entry cached for one row cannot
    // answer another.
    struct Case {
        const char* path;
        int status;
        const char* contentType;
        bool accepted;
    };
    // Either a known image extension or an image content type is enough, but the status is checked
    // as well: "/old.png" has both and is still refused for its 304. "/pic.webp" shows that this
    // extension does not count by itself when the type is a general one.
    const Case cases[] = {
        {"/photo.JPG", 200, "text/plain", true}, // the extension lowercased
        {"/render", 200, "image/gif", true},     // an image type, whatever the path
        {"/pic.webp", 200, "application/octet-stream", false},
        {"/old.png", 304, "image/png", false},
        {"/gone.png", 404, "image/png", false},
        {"/page.png.html", 200, "text/html", false}, // only the last extension counts
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        server.respond("GET", testCase.path,
                       {.status = testCase.status, .body = png, .contentType = testCase.contentType});
        auto task = std::make_shared<RecordingTask>(pageAddress(testCase.path));
        loader->startTask(task);
        ASSERT_TRUE(task->waitForEnd());
        if (testCase.accepted) {
            EXPECT_EQ(task->answers.back(), "finish");
            EXPECT_TRUE(loader->cachedResponse(server.url(testCase.path)));
        } else {
            ASSERT_TRUE(task->error);
            // A refused response reaches the page as a failure with this text, the same one that
            // refused addresses get in the next test.
            EXPECT_EQ(task->error->message, "User cancelled.");
            EXPECT_FALSE(loader->cachedResponse(server.url(testCase.path)));
        }
    }
}

TEST_F(ImageLoaderTest, AddressesOutsideTheWebAreRefusedBeforeAnyRequest) {
    // The prefix does not open other schemes: the first address is a file address behind it. The
    // last two are an empty address without and with the prefix.
    for (const std::string address : {"tarvel-file:///etc/passwd", "ftp://127.0.0.1/x.png", "", "tarvel-"}) {
        SCOPED_TRACE(address);
        auto task = std::make_shared<RecordingTask>(address);
        loader->startTask(task);
        ASSERT_TRUE(task->waitForEnd());
        ASSERT_TRUE(task->error);
        EXPECT_EQ(task->error->message, "User cancelled.");
    }
    // Checked after the loop, so it covers all four addresses.
    EXPECT_TRUE(server.requests().empty());
}

// With If-None-Match a server may answer 304 without a body, and the loader refuses that status.
// The other fields, such as Referer, must arrive unchanged.
TEST_F(ImageLoaderTest, ThePageHeadersGoAlongExceptIfNoneMatch) {
    serveImage("/h.png");
    auto task = std::make_shared<RecordingTask>(
        pageAddress("/h.png"), CoreSchemeTask::Kind::webView,
        CoreSchemeTask::HeaderFields{{"if-none-match", "\"v1\""}, {"Referer", "tarvel-article://index.html"}});
    loader->startTask(task);
    ASSERT_TRUE(task->waitForEnd());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("If-None-Match"));
    EXPECT_EQ(requests[0].header("Referer"), "tarvel-article://index.html");
}

TEST_F(ImageLoaderTest, AnUndecodableCachedEntryIsReplacedByAFreshDownload) {
    serveImage("/bad.png");
    // Planted directly in the cache under an image type, so neither the address nor the type gives
    // the entry away; the loader has to look at the bytes.
    loader->urlCache().store(server.url("/bad.png"), "image/png", "not an image");
    auto task = std::make_shared<RecordingTask>(pageAddress("/bad.png"));
    loader->startTask(task);
    ASSERT_TRUE(task->waitForEnd());
    EXPECT_EQ(task->body, png);
    EXPECT_EQ(requestsFor("/bad.png"), 1u);
    // The fresh bytes must also have replaced the bad ones, or the next load would download the
    // image again.
    EXPECT_EQ(loader->cachedResponse(server.url("/bad.png"))->data, png);
}

TEST_F(ImageLoaderTest, CancellingActiveTasksFailsTheWebViewsAndLetsThumbnailsFinish) {
    Gate gate;
    serveHeld("/web.png", gate);
    serveHeld("/thumb.png", gate);
    auto web = std::make_shared<RecordingTask>(pageAddress("/web.png"));
    // Thumbnails are asked for by their plain address, without the page prefix. The kind decides
    // below who is cancelled.
    auto thumbnail = std::make_shared<RecordingTask>(server.url("/thumb.png"), CoreSchemeTask::Kind::thumbnail);
    loader->startTask(web);
    loader->startTask(thumbnail);
    // Both downloads are now under way and the gate is closed, so the failure seen next can come
    // from the cancelling alone and not from a server answer.
    ASSERT_TRUE(server.waitForRequests(2));

    loader->cancelActiveTasks();
    ASSERT_TRUE(web->waitForEnd());
    ASSERT_TRUE(web->error);
    // The page sees a cancelled load as a missing connection, with no detail text.
    EXPECT_TRUE(platform::isURLError(*web->error, platform::URLErrorCode::notConnectedToInternet));
    EXPECT_TRUE(web->error->detail.empty());

    gate.release();
    ASSERT_TRUE(thumbnail->waitForEnd());
    EXPECT_EQ(thumbnail->answers.back(), "finish");
    EXPECT_EQ(thumbnail->body, png);
    // After the gate opens, the held answer for the cancelled address can still come in; it must
    // not add a second answer to the failed task.
    loader->queue().waitUntilAllFinished();
    EXPECT_EQ(web->answersSoFar().size(), 1u); // the failure alone
}

TEST_F(ImageLoaderTest, DownloadedThumbnailsAreDecodedAndHandledSideBySide) {
    // Each handler waits until every one has begun: answered one after another, the first would wait alone.
    constexpr int kThumbnails = ImageLoader::kMaxConcurrentOperations;
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int most = 0;
    int decoded = 0;
    std::vector<std::shared_ptr<ImageLoader::Thumbnail>> fetches;
    for (int i = 0; i < kThumbnails; ++i) {
        const std::string path = "/side-" + std::to_string(i) + ".png";
        serveImage(path);
        fetches.push_back(
            ImageLoader::Thumbnail::start(loader, server.url(path), 0.0, [&](ui::ImageRef image, std::optional<Error>) {
                std::unique_lock guard(lock);
                most = std::max(most, ++inside);
                changed.notify_all();
                // Waiting gives up the lock, so other handlers can enter. The condition uses most,
                // which never falls: with three handlers, the first to leave lowers inside to 2,
                // and one waking later would miss a condition on inside. The time limit lets
                // handlers that run one after another end with most at 1 instead of hanging.
                changed.wait_for(guard, 5s, [&] { return most == kThumbnails; });
                --inside;
                // Adds one for a decoded image and nothing for a failure, so a single failed
                // thumbnail keeps the count short and the wait below runs out.
                decoded += image != nullptr;
            }));
    }
    // The main queue keeps running during the wait, so work that the loader passes to the main
    // thread is not held up by this test.
    ASSERT_TRUE(tarvel::test::runMainUntil(
        [&] {
            const std::lock_guard guard(lock);
            return decoded == kThumbnails;
        },
        30s));
    EXPECT_EQ(most, kThumbnails);
    // The handlers refer to local variables of this test, so the loader's operations are waited
    // for before those go.
    loader->queue().waitUntilAllFinished();
}

// A scheme request of a page that may go away.
class FakeSchemeRequest final : public platform::SchemeRequest {
public:
    explicit FakeSchemeRequest(platform::WebPage* page) : m_page(page) {}
    const std::string& uri() const override { return m_uri; }
    const std::vector<std::pair<std::string, std::string>>& headerFields() const override { return m_fields; }
    // Null stands for a page that has gone away.
    platform::WebPage* page() const override { return m_page; }
    void finish(std::string data, std::string mimeType) override {
        // Type and body go into one string, so a single comparison checks both and also that there
        // was one answer.
        answers.push_back("finish " + mimeType + " " + data);
    }
    void fail(const Error& failure) override { answers.push_back("fail " + failure.message); }
    bool isAnswered() const override { return !answers.empty(); }
    std::vector<std::string> answers;

private:
    std::string m_uri = "tarvel-https://h/a.png";
    std::vector<std::pair<std::string, std::string>> m_fields{{"Referer", "r"}};
    platform::WebPage* m_page;
};

TEST(WebKitSchemeTaskTest, TheWholeBodyGoesToWebKitOnceOnTheMainThreadAndNotToAPageThatWent) {
    platform::FakePage page;
    // The same steps run twice, first with a living page and then with none; only the first
    // request may be answered.
    for (platform::WebPage* owner :
         {static_cast<platform::WebPage*>(&page), static_cast<platform::WebPage*>(nullptr)}) {
        auto request = std::make_shared<FakeSchemeRequest>(owner);
        auto task = std::make_shared<WebKitSchemeTask>(request);
        EXPECT_EQ(task->address(), "tarvel-https://h/a.png");
        EXPECT_EQ(task->headerFields().size(), 1u);
        task->sendResponse({.url = *platform::URL::lenient("https://h/a.png"),
                            .statusCode = 200,
                            .headerFields = {{"Content-Type", "image/png"}}});
        // Two pieces, to show that they are collected: WebKit gets "abcd" in one call when the
        // task finishes.
        task->sendData("ab");
        task->sendData("cd");
        task->finish();
        EXPECT_TRUE(request->answers.empty()); // not before the main queue runs
        ASSERT_TRUE(tarvel::test::drainMainQueue());
        if (owner)
            EXPECT_EQ(request->answers, std::vector<std::string>{"finish image/png abcd"});
        else
            EXPECT_TRUE(request->answers.empty());
    }
}

TEST(ImageURLCacheTest, TheDiskStoreEvictsTheLeastRecentlyUsedBySizeAndKeepsAcrossReopening) {
    tarvel::test::TempDir folder;
    const auto address = [](int i) { return "https://h/" + std::to_string(i); };
    {
        // Twenty entries of 100 bytes fill the 2000 bytes of disk exactly. Odd numbers are stored
        // with the prefix and looked up later without it, so both spellings must lead to one
        // entry.
        ImageURLCache cache(folder.path(), 250, 2000); // two entries in memory, twenty on disk
        for (int i = 0; i < 20; ++i)
            cache.store(i % 2 == 0 ? address(i) : "tarvel-" + address(i), "image/png", std::string(100, 'a' + i));
        // Reading counts as use even when the entry comes from disk: memory has room for two
        // entries, so 0 has long left it.
        ASSERT_TRUE(cache.cachedResponse(address(0))); // now more recent than 1
        // Needs 100 bytes in a full store, so the least recently used entry goes. That is 1,
        // because 0 was just read.
        cache.store(address(20), "image/png", std::string(100, 'z'));
        // The limit for one entry is 2000 / 20 = 100 bytes. At 101 bytes this one is not kept and
        // pushes nothing out, so the usage stays at 2000.
        cache.store(address(21), "image/png", std::string(101, 'y')); // above a twentieth of the disk
        EXPECT_EQ(cache.diskUsage(), 2000u);
        EXPECT_FALSE(cache.cachedResponse(address(1)));
        EXPECT_FALSE(cache.cachedResponse(address(21)));
    }
    // The first cache was closed at the end of the block above, so everything found here was read
    // from disk.
    ImageURLCache reopened(folder.path(), 250, 2000);
    EXPECT_EQ(reopened.diskUsage(), 2000u);
    for (const int i : {0, 2, 19, 20})
        EXPECT_TRUE(reopened.cachedResponse(address(i))) << i;
    EXPECT_EQ(reopened.cachedResponse("tarvel-" + address(3))->data, std::string(100, 'a' + 3));
    reopened.remove(address(3));
    EXPECT_FALSE(reopened.cachedResponse(address(3)));
    // Removing one entry of 100 bytes gives back exactly its size: 2000 - 100 = 1900.
    EXPECT_EQ(reopened.diskUsage(), 1900u);
}

TEST(ImageURLCacheTest, AnEntryWithoutContentTypeHasNoHeaderAndABrokenFileStartsEmpty) {
    tarvel::test::TempDir folder;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the cache tries to open the file as its database.
    std::ofstream(folder.path() / "entries.sqlite") << "this is no database, only some bytes";
    ImageURLCache cache(folder.path());
    cache.store("https://h/x", std::nullopt, "bytes");
    const auto entry = cache.cachedResponse("https://h/x");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->response.statusCode, 200);
    EXPECT_TRUE(entry->response.headerFields.empty());
    // The usage counts the body alone, here the five letters of "bytes", and not the address or
    // the database's own overhead.
    EXPECT_EQ(cache.diskUsage(), 5u);
}

// MARK: saving to the Downloads folder

TEST(DownloadNameTest, NamesComeFromTheLastPathComponentWithTheTypeAsFallbackExtension) {
    struct Case {
        const char* address;
        std::optional<std::string> mimeType;
        std::string base;
        std::string extension;
    };
    // The last component is decoded first, then slashes and line breaks become "_":
    // "a%2F..%2F..%2Fx" gives "a_.._.._x", split at its last dot into "a_.._." and "._x". A name
    // of just dots and spaces gives way to the fallback name. The type adds an extension only
    // where the name has none, so "render" becomes "render.png" and "photo.jpg" stays.
    const Case cases[] = {
        {"https://h/img/photo.jpg", std::nullopt, "photo", ".jpg"},
        {"https://h/render?x=1", "image/png", "render", ".png"},
        {"https://h/archive.tar.gz", "application/gzip", "archive.tar", ".gz"},
        {"https://h/.%20.%20..", "image/jpeg", "tarvel-image", ".jpeg"},
        {"https://h/", std::nullopt, "tarvel-image", ""},
        {"https://h/noext", std::nullopt, "noext", ""},
        {"https://h/a%2F..%2F..%2Fx", std::nullopt, "a_.._.", "._x"},
        {"https://h/%2F..", std::nullopt, "_", ""},
        {"https://h/line%0Abreak.png", std::nullopt, "line_break", ".png"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.address);
        const auto [base, extension] =
            downloadName(platform::URL::lenient(testCase.address), "tarvel-image", testCase.mimeType);
        EXPECT_EQ(base, testCase.base);
        EXPECT_EQ(extension, testCase.extension);
    }
    const auto [longBase, longExtension] =
        downloadName(platform::URL::lenient("https://h/" + std::string(400, 'n') + ".png"), "x", std::nullopt);
    // Common file systems allow 255 bytes for a name, so base and extension together must stay
    // within that.
    EXPECT_EQ(longBase.size() + longExtension.size(), 255u);
}

class SaveTest : public ImageLoaderTest {
protected:
    // Turns the callback into a return value and gives up after ten seconds. An image that is not
    // cached gets no callback at all when download is false, so that case is tested by calling
    // saveImage directly.
    Result<std::filesystem::path> save(const std::string& address, bool download = true) {
        std::promise<Result<std::filesystem::path>> result;
        auto future = result.get_future();
        loader->saveImage(address, download,
                          [&](Result<std::filesystem::path> destination) { result.set_value(destination); });
        if (future.wait_for(10s) != std::future_status::ready)
            return tl::unexpected(Error{.message = "no answer"});
        return future.get();
    }
    Result<std::filesystem::path> download(const std::string& address) {
        std::promise<Result<std::filesystem::path>> result;
        auto future = result.get_future();
        loader->download(address, [&](Result<std::filesystem::path> destination) { result.set_value(destination); });
        if (future.wait_for(10s) != std::future_status::ready)
            return tl::unexpected(Error{.message = "no answer"});
        return future.get();
    }
    std::vector<std::string> downloadedFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(downloads()))
            names.push_back(entry.path().filename().string());
        // Directories are listed in no particular order, so the names are sorted to make
        // comparisons stable.
        std::ranges::sort(names);
        return names;
    }
    // The loader does not create the Downloads folder when saving; without it a save fails, as the
    // last test of this fixture shows.
    void SetUp() override {
        ImageLoaderTest::SetUp();
        std::filesystem::create_directories(downloads());
    }
};

TEST_F(SaveTest, ACachedImageIsSavedUnderNamesThatNeverOverwrite) {
    loader->urlCache().store("https://h/photo.jpg", "image/jpeg", "jpeg bytes");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(save("tarvel-https://h/photo.jpg"));
    // The hyphen sorts before the dot, which puts the first file saved, "photo.jpg", at the end.
    EXPECT_EQ(downloadedFiles(), (std::vector<std::string>{"photo-1.jpg", "photo-2.jpg", "photo.jpg"}));
    std::ifstream saved(downloads() / "photo-2.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "jpeg bytes");

    // A file the loader did not write also blocks its name. The number goes between base and
    // extension, so the result is "archive.tar-1.gz".
    std::ofstream(downloads() / "archive.tar.gz") << "someone else's";
    loader->urlCache().store("https://h/archive.tar.gz", "application/gzip", "ours");
    const auto archive = save("https://h/archive.tar.gz");
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->filename(), "archive.tar-1.gz");

    loader->urlCache().store("https://h/a%2F..%2F..%2Fx", "image/png", "escape");
    const auto escaping = save("https://h/a%2F..%2F..%2Fx");
    ASSERT_TRUE(escaping);
    // The encoded slashes must not turn into folders, or the ".." parts would lead out of
    // Downloads.
    EXPECT_EQ(escaping->parent_path(), downloads());
}

TEST_F(SaveTest, AnImageNotCachedIsDownloadedOnlyWhenAllowed) {
    server.respond("GET", "/render", {.body = png, .contentType = "image/png"});
    bool called = false;
    loader->saveImage(pageAddress("/render"), false, [&](auto) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(server.requests().empty());

    const auto saved = save(pageAddress("/render")); // the prefix is dropped before downloading
    ASSERT_TRUE(saved) << saved.error().detail;
    // The address has no extension; it comes from the content type of the answer.
    EXPECT_EQ(saved->filename(), "render.png");
    EXPECT_EQ(std::filesystem::file_size(*saved), png.size());
    EXPECT_EQ(downloadedFiles(), std::vector<std::string>{"render.png"}); // no partial file left
}

TEST_F(SaveTest, FailedDownloadsAndSavesAreReportedAndLeaveNoFile) {
    server.respond("GET", "/missing.mp4", {.status = 404, .body = "no"});
    const auto missing = download(server.url("/missing.mp4"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "The server answered 404.");
    EXPECT_TRUE(downloadedFiles().empty());

    EXPECT_FALSE(download("file:///etc/passwd"));
    // The image is cached in the next line, so the failure can only come from the missing folder
    // and not from the network.
    std::filesystem::remove_all(downloads());
    loader->urlCache().store("https://h/photo.jpg", "image/jpeg", "jpeg bytes");
    EXPECT_FALSE(save("https://h/photo.jpg"));
}

// The built-in sources: a Twitter profile on the loopback server stands in for the Twitter host.
class BuiltInSourcesTest : public ImageLoaderTest {
protected:
    void SetUp() override {
        ImageLoaderTest::SetUp();
        SiteIconCache::Configuration configuration;
        configuration.baseFolder = folder.path() / "CoreWebImage";
        configuration.hasTwitterAccount = [this] { return hasAccount.load(); };
        configuration.twitterHost = "127.0.0.1:" + std::to_string(server.port());
        // Stands in for the account lookup and completes before returning, so a test sees the
        // result as soon as answer returns. The counter shows whether a lookup was made at all.
        configuration.twitterUser = [this](const std::string& name, auto completion) {
            ++lookups;
            lastName = name;
            completion(avatarBytes);
        };
        cache = SiteIconCache::create(std::move(configuration));
        sources = std::make_shared<BuiltInImageSources>(cache);
        loader->setBuiltInSource(
            [this](const platform::URL& url, std::string_view address) { return sources->answer(url, address); });
    }
    // Asks the sources directly, without the loader. An empty optional means no source is
    // responsible and the address is loaded as usual; a Result holding an error means the request
    // fails.
    std::optional<Result<ImageURLCache::Entry>> answer(const std::string& address) {
        // "tarvel-" is seven characters long. The sources get the parsed address without the
        // prefix and the original text beside it.
        const auto url = platform::URL::lenient(address.starts_with("tarvel-") ? address.substr(7) : address);
        return sources->answer(*url, address);
    }

    std::atomic<bool> hasAccount{true};
    std::atomic<int> lookups{0};
    std::string lastName;
    std::optional<std::string> avatarBytes = test::pngBytes(48, 48, 0x1da1f2ff);
    std::shared_ptr<SiteIconCache> cache;
    std::shared_ptr<BuiltInImageSources> sources;
};

TEST_F(BuiltInSourcesTest, AStoredAvatarIsAnsweredWithoutAnyRequestAndWithoutHeaders) {
    const std::string address = pageAddress("/someone");
    const auto avatarFile = *cache->iconFolder(address) / "twitter.tiff";
    std::filesystem::create_directories(avatarFile.parent_path());
    // These bytes differ from avatarBytes in size and colour, so finding them in the body proves
    // that the stored file was used. They are passed on as they are, whatever the file's extension
    // says.
    std::ofstream(avatarFile, std::ios::binary) << png;
    auto task = std::make_shared<RecordingTask>(address);
    loader->startTask(task);
    ASSERT_TRUE(task->waitForEnd());
    EXPECT_EQ(task->answersSoFar(), (std::vector<std::string>{"response", "finish"}));
    EXPECT_EQ(task->status, 200);
    EXPECT_EQ(task->body, png);
    EXPECT_TRUE(server.requests().empty()) << "nothing reached the web";
    EXPECT_EQ(lookups.load(), 0) << "nor the connector";

    auto entry = answer(address);
    ASSERT_TRUE(entry && *entry);
    EXPECT_TRUE((*entry)->response.headerFields.empty()) << "no header fields, not even a content type";
    EXPECT_EQ((*entry)->response.url.absoluteString(), address) << "the request's own address";
}

TEST_F(BuiltInSourcesTest, TwitterProfilesAreOneNameOnTheBareHostWithWww) {
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    auto entry = answer("tarvel-https://www." + host + "/someone");
    ASSERT_TRUE(entry && *entry) << "\"www.\" is dropped";
    EXPECT_EQ(lastName, "someone");
    EXPECT_EQ((*entry)->data, *avatarBytes);
    EXPECT_TRUE(std::filesystem::exists(*cache->iconFolder("https://" + host + "/someone") / "twitter.tiff"))
        << "stored for the next time";
    // The addresses refused below must not cause a lookup either; the count is compared again
    // after them.
    const int asked = lookups.load();
    for (const std::string& other :
         std::vector<std::string>{"https://mobile." + host + "/someone", "https://" + host + "/someone/status/1",
                                  "https://" + host + "/", "https://example.com/someone"})
        EXPECT_FALSE(answer(other)) << other;
    hasAccount = false;
    EXPECT_FALSE(answer("https://" + host + "/other")) << "no account: loaded like any address";
    EXPECT_EQ(lookups.load(), asked);

    hasAccount = true;
    avatarBytes.reset();
    // A name not used before, so no stored avatar can answer and the lookup has to be made.
    auto refused = answer("https://" + host + "/nobody");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused) << "no picture: the request fails";
}

TEST_F(BuiltInSourcesTest, TrackingPixelsAndSymbols) {
    const std::string gif = BuiltInImageSources::transparentPixel();
    ASSERT_EQ(gif.size(), 42U);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    auto decoded = ui::Image::decode(gif);
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)->pixelWidth(), 1);

    // Both schemes are covered, once with a tracking path and once with a plain file name on the
    // same host.
    for (const std::string address :
         {"tarvel-https://feeds.feedburner.com/~r/x/~4/abc", "tarvel-http://feeds.feedburner.com/p.gif"}) {
        auto entry = answer(address);
        ASSERT_TRUE(entry && *entry) << address;
        EXPECT_EQ((*entry)->data, gif);
        EXPECT_EQ((*entry)->response.statusCode, 200);
        EXPECT_TRUE((*entry)->response.headerFields.empty());
    }

    auto timer = answer("tarvel-https://sf.symbol/timer");
    ASSERT_TRUE(timer && *timer);
    // A PNG file starts with one byte that is not text, followed by these three letters.
    EXPECT_EQ((*timer)->data.substr(1, 3), "PNG");
    auto symbol = ui::Image::decode((*timer)->data);
    ASSERT_TRUE(symbol);
    EXPECT_EQ((*symbol)->pixelHeight(), 100) << "100 points";
    EXPECT_GT((*symbol)->bitmap().pixel(50, 60) >> 24, 0U) << "the dial is drawn";
    auto people = answer("tarvel-https://sf.symbol/person.2.fill");
    ASSERT_TRUE(people && *people);
    EXPECT_EQ((*people)->data.substr(1, 3), "PNG");
    // A symbol that does not exist is answered with the transparent pixel instead of an error. The
    // second address must not find "timer" by way of its encoded path.
    for (const std::string unknown : {"tarvel-https://sf.symbol/nothing.here", "tarvel-https://sf.symbol/..%2Ftimer"}) {
        auto entry = answer(unknown);
        ASSERT_TRUE(entry && *entry);
        EXPECT_EQ((*entry)->data, gif) << unknown;
    }
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace tarvel::web
