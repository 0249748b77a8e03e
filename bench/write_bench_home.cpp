// Writes a settings home as a user's program would leave it, for scripts/bench-program. Not a benchmark itself
// (scripts/bench runs only the bench_ programs).
//
//     write_bench_home HOME ARTICLES                  one local account with 50 feeds and that many articles
//     write_bench_home --feeds BASE N HOME [URL …]    one local account subscribed to BASE/0 … BASE/N-1 and the
//                                                     URLs, no articles yet
//     write_bench_home --images DIR                   the pictures the served articles show, in a few sizes and
//                                                     formats, as photographs and charts weigh

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

#include "app/shell/testsupport/StartupFixture.h"
#include "feeds/CoreParser_Feed.h"
#include "feeds/ServiceLocal.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Version.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace {

int count(const char* text) {
    int value = -1;
    const auto* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    return error == std::errc() && last == end ? value : -1;
}

bool emptyOrMissing(const std::filesystem::path& home) {
    std::error_code error;
    return !std::filesystem::exists(home, error) || std::filesystem::is_empty(home, error);
}

// The local account's subscriptions written through its own connector, as subscribing would write them.
void writeSubscriptions(const std::filesystem::path& home, const std::string& base, int feeds,
                        const std::vector<std::string>& urls) {
    using namespace tarvel;
    ::setenv("TARVEL_HOME", home.c_str(), 1);
    Store::setUpConfiguration();
    ServiceLocal::registerClass();
    std::string userId;
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        ServiceCatalogue::write(database, "On this computer");
        auto user = std::make_shared<User>(database.object<Service>("Local"), "bench");
        user->setTitle("Feeds");
        (void)database.add(user);
        userId = user->id();
    });
    auto connector = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*Store::realm()->object<User>(userId)));
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        auto user = database.object<User>(userId);
        for (int feed = 0; feed < feeds; ++feed) {
            CoreParser::Feed record(base + "/" + std::to_string(feed));
            record.title = "Feed " + std::to_string(feed);
            (void)connector->upsertFeed(record, user, database);
        }
        for (const auto& url : urls)
            (void)connector->upsertFeed(CoreParser::Feed(url), user, database);
    });
    const auto settings = home / "config" / "tarvel";
    std::filesystem::create_directories(settings);
    const nlohmann::json values = {
        {"app.state.user", userId},
        {"app.state.stream.user", userId},
        {"app.state.stream.type", 0},
        {"app.state.controller", "users"},
        {"boarded", true},
        {"version", std::string(platform::kVersion)},
    };
    std::ofstream(settings / "standard.json") << values.dump(2);
}

// Smooth shading under fine grain, so a JPEG or WebP weighs what a photograph of its size does, and flat bands with
// lines for the PNGs, as charts and screenshots are.
bool writeImage(const std::filesystem::path& path, int width, int height, const char* type, bool photograph) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    std::uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            guchar* pixel = pixels + y * stride + x * 3;
            if (photograph) {
                const int grain = static_cast<int>(noise % 48) - 24;
                pixel[0] = static_cast<guchar>(std::clamp(x * 255 / width + grain, 0, 255));
                pixel[1] = static_cast<guchar>(std::clamp(y * 255 / height + grain, 0, 255));
                pixel[2] = static_cast<guchar>(std::clamp((x + y) * 127 / (width + height) + 64 + grain, 0, 255));
            } else {
                const bool line = (x % 97) < 2 || (y % 61) < 2;
                const auto band = static_cast<guchar>(200 + (x * 5 / width) * 10);
                pixel[0] = line ? 40 : band;
                pixel[1] = line ? 60 : static_cast<guchar>(band - (y * 3 / height) * 30);
                pixel[2] = line ? 120 : 230;
            }
        }
    }
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), type, &error, nullptr);
    if (!saved) {
        std::fprintf(stderr, "write_bench_home: %s: %s\n", path.c_str(), error ? error->message : "not written");
        g_clear_error(&error);
    }
    g_object_unref(pixbuf);
    return saved;
}

int writeImages(const std::filesystem::path& folder) {
    struct Picture {
        const char* name;
        int width, height;
        const char* type;
        bool photograph;
    };
    static constexpr Picture kPictures[] = {
        {"photo-large.jpg", 1600, 900, "jpeg", true}, {"photo.jpg", 1024, 683, "jpeg", true},
        {"photo-small.jpg", 480, 320, "jpeg", true},  {"chart.png", 800, 600, "png", false},
        {"square.png", 400, 400, "png", false},       {"photo.webp", 1200, 675, "webp", true},
    };
    std::filesystem::create_directories(folder);
    for (const auto& picture : kPictures)
        if (!writeImage(folder / picture.name, picture.width, picture.height, picture.type, picture.photograph))
            return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--images")
        return writeImages(argv[2]);
    const bool subscriptions = argc >= 5 && std::string_view(argv[1]) == "--feeds";
    const int number = subscriptions ? count(argv[3]) : argc == 3 ? count(argv[2]) : -1;
    if (number < 0) {
        std::fprintf(stderr,
                     "usage: write_bench_home HOME ARTICLES\n       write_bench_home --feeds BASE N HOME [URL ...]\n"
                     "       write_bench_home --images DIR\n");
        return 2;
    }
    const std::filesystem::path home(subscriptions ? argv[4] : argv[1]);
    if (!emptyOrMissing(home)) {
        std::fprintf(stderr, "write_bench_home: %s is not empty\n", home.c_str());
        return 1;
    }
    if (subscriptions)
        writeSubscriptions(home, argv[2], number, std::vector<std::string>(argv + 5, argv + argc));
    else
        (void)tarvel::test::StartupFixture::write(home, number);
    // The store's queued writes finish before the process ends without its static destructors.
    tarvel::Store::IO::writer()->performAndWait(false,
                                                [](tarvel::platform::Database& database) { database.checkpoint(); });
    std::fflush(nullptr);
    std::_Exit(0);
}
