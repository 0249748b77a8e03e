#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/WorkQueue.h"
#include "platform/http/URLSession.h"
#include "platform/support/Result.h"
#include "web/CoreSchemeTask.h"
#include "web/ImageURLCache.h"

namespace tarvel::platform {
class WebContext;
}

namespace tarvel::web {

// Serves every image the article page asks for through "tarvel-http" and "tarvel-https", and the loads of the
// thumbnails and the image viewer: from a built-in source, its own URL cache or the network, one download per
// address at a time, later requests for that address waiting and then finding it cached. A task that was stopped is
// never answered. Its session also carries the downloads into the Downloads folder. Thread: any.
class ImageLoader final : public std::enable_shared_from_this<ImageLoader> {
public:
    class Thumbnail; // ImageLoader_Thumbnail.h

    static constexpr int kMaxConcurrentOperations = 3;
    static constexpr std::size_t kMaximumImageSize = 32 * 1024 * 1024;
    // Downloads are streamed to disk; the cap only ends an endless answer.
    static constexpr std::size_t kMaximumDownloadSize = std::size_t{4} * 1024 * 1024 * 1024;

    struct Configuration {
        std::filesystem::path cacheFolder; // the disk store's folder
        std::size_t memoryCapacity = ImageURLCache::kMemoryCapacity;
        std::size_t diskCapacity = ImageURLCache::kDiskCapacity;
        std::optional<std::filesystem::path> downloadsFolder; // none: the user's Downloads folder
    };
    // An answer of its own for an address (the loading URL, and the request's address as given), or none when the
    // address is not one it knows.
    using BuiltInSource =
        std::function<std::optional<Result<ImageURLCache::Entry>>(const platform::URL& url, std::string_view address)>;
    // Where a save or download ended up, or why it did not.
    using SaveCompletion = std::function<void(Result<std::filesystem::path> destination)>;

    static std::shared_ptr<ImageLoader> create(Configuration configuration);
    // Made on first use with the cache in "web-images" of the caches folder and the built-in image sources over the
    // shared site-icon cache, kept until the program ends.
    static ImageLoader& shared();
    static std::shared_ptr<ImageLoader> sharedPointer();
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Answers "tarvel-http" and "tarvel-https" of the context's pages.
    void registerSchemes(platform::WebContext& context);
    void setBuiltInSource(BuiltInSource source);

    void startTask(std::shared_ptr<CoreSchemeTask> task);
    void stopTask(const std::shared_ptr<CoreSchemeTask>& task);
    // With or without the "tarvel-" prefix.
    std::optional<ImageURLCache::Entry> cachedResponse(std::string_view address);
    // Fails the web views' tasks with "not connected" (-1009); thumbnails go on.
    void cancelActiveTasks();

    platform::WorkQueue& queue() { return m_queue; }
    ImageURLCache& urlCache() { return m_cache; }
    bool isFetching(std::string_view address) const;

    // A cached image is written as it is; one not cached is downloaded when `download` allows.
    void saveImage(std::string_view urlString, bool download, SaveCompletion completion = {});
    void download(std::string_view urlString, SaveCompletion completion = {});

    // Whether a response head may answer an image request whose address is `url`.
    static bool acceptsResponse(const platform::HTTPURLResponse& response, const platform::URL& url);

private:
    struct Delegate;
    struct DataTask {
        std::shared_ptr<CoreSchemeTask> task;
        std::string address; // the cache key
        platform::URL url;
        bool accepted = false;
        std::optional<std::string> contentType;
        std::string body; // kept for the cache
    };
    struct Download {
        std::string defaultName;
        platform::URL url;
        SaveCompletion completion;
        std::optional<std::string> mimeType;
        std::filesystem::path partial; // the file the body streams into
        int fd = -1;
        std::optional<Error> writeError;
    };

    explicit ImageLoader(Configuration configuration);
    // On the queue: refuses what is not a web address, asks the built-in source and the cache, and waits off the
    // queue while another request downloads the address; then claims it and starts.
    void waitAndStart(const std::shared_ptr<CoreSchemeTask>& task);
    bool serveFromCache(const std::shared_ptr<CoreSchemeTask>& task, const std::string& address);
    // The claimant: from the cache when the download it waited for stored it, else from the network.
    void start(const std::shared_ptr<CoreSchemeTask>& task, const std::string& address, const platform::URL& url);
    void startDataTask(const std::shared_ptr<CoreSchemeTask>& task, const std::string& address,
                       const platform::URL& url);

    bool isActive(const std::shared_ptr<CoreSchemeTask>& task) const;
    void sendResponse(const std::shared_ptr<CoreSchemeTask>& task, const platform::HTTPURLResponse& response);
    void sendData(const std::shared_ptr<CoreSchemeTask>& task, std::string_view data);
    void finish(const std::shared_ptr<CoreSchemeTask>& task);
    void fail(const std::shared_ptr<CoreSchemeTask>& task, const Error& error);
    void answer(const std::shared_ptr<CoreSchemeTask>& task, const ImageURLCache::Entry& entry);
    void removeURL(std::string_view address, const CoreSchemeTask* owner);

    platform::URLSession::ResponseDisposition didReceiveResponse(platform::URLSession::TaskIdentifier id,
                                                                 const platform::HTTPURLResponse& response);
    void didReceiveData(platform::URLSession::TaskIdentifier id, std::string_view data);
    void didComplete(platform::URLSession::TaskIdentifier id, std::optional<Error> error);

    std::optional<std::filesystem::path> downloadsFolder() const;
    void startDownload(const platform::URL& url, std::string defaultName, SaveCompletion completion);
    void downloadDidComplete(Download download, std::optional<Error> error);

    Configuration m_configuration;
    ImageURLCache m_cache;
    std::shared_ptr<Delegate> m_delegate;
    std::shared_ptr<platform::URLSession> m_session;
    BuiltInSource m_builtInSource; // set before the first task

    mutable std::recursive_mutex m_lock;                     // over the three sets below and m_downloads
    std::map<std::string, const CoreSchemeTask*> m_fetching; // address to the task that downloads it
    std::map<std::string, std::vector<std::shared_ptr<CoreSchemeTask>>> m_waiting; // for an address in m_fetching
    std::set<std::shared_ptr<CoreSchemeTask>> m_activeUrlSchemeTasks;
    std::map<platform::URLSession::TaskIdentifier, DataTask> m_tasks;
    std::map<platform::URLSession::TaskIdentifier, Download> m_downloads;
    bool m_closing = false;

    platform::WorkQueue m_queue{kMaxConcurrentOperations}; // last: its operations end before the rest goes
};

// The file name a save or download gets from its address: the decoded last path component without surrounding
// dots and white space (else `defaultName`), with the MIME subtype as extension when it has none; "/" and control
// characters become "_", and the name is cut to 255 bytes. Returns base and extension.
std::pair<std::string, std::string> downloadName(const std::optional<platform::URL>& url, std::string_view defaultName,
                                                 const std::optional<std::string>& mimeType);
// Creates base + suffix + extension in `folder`, the suffix "", "-1", "-2"… bumped while the name exists; the file is
// made with O_EXCL, so nothing that is there is ever overwritten. Returns the open descriptor and path.
Result<std::pair<int, std::filesystem::path>> createUniqueFile(const std::filesystem::path& folder,
                                                               const std::string& base, const std::string& extension);

} // namespace tarvel::web
