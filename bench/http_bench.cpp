// The same 200 small GETs against a local server, through the shared session and through a bare curl multi loop;
// the figure to read is the ratio of the two.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "platform/http/URLSession.h"
#include "platform/testsupport/FakeServer.h"

namespace {

using namespace tarvel;

constexpr int kRequests = 200;

test::FakeServer& server() {
    static auto* fake = [] {
        auto* made = new test::FakeServer;
        made->respond("GET", "/small", {.body = std::string(512, 's')});
        return made;
    }();
    return *fake;
}

enum class Client { session, rawCurlMulti };

size_t collect(char* bytes, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(bytes, size * count);
    return size * count;
}

std::size_t viaSession(const std::string& address) {
    std::mutex lock;
    std::condition_variable finished;
    int done = 0;
    std::size_t bytes = 0;
    for (int i = 0; i < kRequests; ++i) {
        platform::URLRequest request(*platform::URL::make(address));
        platform::URLSession::shared().dataTask(std::move(request), [&](auto data, auto, auto) {
            std::lock_guard guard(lock);
            bytes += data ? data->size() : 0;
            if (++done == kRequests)
                finished.notify_one();
        });
    }
    std::unique_lock guard(lock);
    finished.wait(guard, [&] { return done == kRequests; });
    return bytes;
}

// One multi handle for the whole run, like the session's, so both keep their DNS and connection caches.
std::size_t viaRawCurlMulti(const std::string& address) {
    static CURLM* multi = [] {
        CURLM* made = curl_multi_init();
        curl_multi_setopt(made, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        return made;
    }();
    std::vector<std::string> bodies(kRequests);
    std::vector<CURL*> easies;
    for (int i = 0; i < kRequests; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_multi_add_handle(multi, easy);
        easies.push_back(easy);
    }
    int running = 1;
    while (running) {
        curl_multi_perform(multi, &running);
        if (running)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    std::size_t bytes = 0;
    for (int i = 0; i < kRequests; ++i) {
        bytes += bodies[i].size();
        curl_multi_remove_handle(multi, easies[i]);
        curl_easy_cleanup(easies[i]);
    }
    return bytes;
}

void BM_ParallelGets(benchmark::State& state, Client client) {
    const std::string address = server().url("/small");
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes += client == Client::session ? viaSession(address) : viaRawCurlMulti(address);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * kRequests);
}

BENCHMARK_CAPTURE(BM_ParallelGets, Session, Client::session)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParallelGets, RawCurlMulti, Client::rawCurlMulti)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
