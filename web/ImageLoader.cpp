#include "web/ImageLoader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/http/URLError.h"
#include "platform/support/Log.h"
#include "platform/ui/Image.h"
#include "platform/webkit/WebContext.h"
#include "sync/ServiceError.h"
#include "web/BuiltInImageSources.h"
#include "web/SiteIconCache.h"

namespace tarvel::web {
namespace {

using platform::URL;
using platform::URLSession;

constexpr std::string_view kLoaderPrefix = "tarvel-";
constexpr std::array<std::string_view, 6> kAllowedImageExtensions = {".jpg", ".jpeg", ".png", ".gif", ".svg", ".tiff"};
constexpr std::size_t kMaximumNameBytes = 255;

std::string loaderLowercased(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The path of an address, without query and fragment; empty when it has none.
std::string pathOf(const URL& url) {
    GUri* uri = g_uri_parse(url.absoluteString().c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (uri == nullptr)
        return {};
    std::string path = g_uri_get_path(uri);
    g_uri_unref(uri);
    return path;
}

Error errnoError(std::string_view what, const std::filesystem::path& path, int code) {
    return Error{.code = code,
                 .message = platform::localizedString("The file couldn't be saved."),
                 .detail = std::string(what) + " " + path.string() + ": " + std::strerror(code)};
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void report(const ImageLoader::SaveCompletion& completion, Result<std::filesystem::path> result) {
    if (!result)
        logLine("image loader: saving failed: " + result.error().message + " " + result.error().detail);
    if (completion)
        completion(std::move(result));
}

} // namespace

// Calls reach the loader only while it lives: its destructor detaches it, waiting for a call under way.
struct ImageLoader::Delegate final : URLSession::Delegate {
    std::mutex lock;
    ImageLoader* loader = nullptr;

    URLSession::ResponseDisposition didReceiveResponse(URLSession&, URLSession::TaskIdentifier task,
                                                       const platform::HTTPURLResponse& response) override {
        const std::lock_guard guard(lock);
        return loader ? loader->didReceiveResponse(task, response) : URLSession::ResponseDisposition::cancel;
    }
    void didReceiveData(URLSession&, URLSession::TaskIdentifier task, std::string_view data) override {
        const std::lock_guard guard(lock);
        if (loader)
            loader->didReceiveData(task, data);
    }
    void didComplete(URLSession&, URLSession::TaskIdentifier task, std::optional<Error> error) override {
        const std::lock_guard guard(lock);
        if (loader)
            loader->didComplete(task, std::move(error));
    }
};

std::shared_ptr<ImageLoader> ImageLoader::create(Configuration configuration) {
    std::shared_ptr<ImageLoader> loader(new ImageLoader(std::move(configuration)));
    loader->m_delegate = std::make_shared<Delegate>();
    loader->m_delegate->loader = loader.get();
    loader->m_session = URLSession::create({.delegate = loader->m_delegate, .handlesCookies = false});
    return loader;
}

ImageLoader& ImageLoader::shared() {
    return *sharedPointer();
}

std::shared_ptr<ImageLoader> ImageLoader::sharedPointer() {
    static auto* loader = [] {
        auto made = create({.cacheFolder = platform::Paths::cachesDirectory() / "web-images"});
        made->setBuiltInSource([sources = std::make_shared<BuiltInImageSources>(SiteIconCache::sharedPointer())](
                                   const URL& url, std::string_view address) { return sources->answer(url, address); });
        return new std::shared_ptr<ImageLoader>(std::move(made));
    }();
    return *loader;
}

ImageLoader::ImageLoader(Configuration configuration)
    : m_configuration(std::move(configuration)),
      m_cache(m_configuration.cacheFolder, m_configuration.memoryCapacity, m_configuration.diskCapacity) {
}

ImageLoader::~ImageLoader() {
    {
        const std::lock_guard guard(m_delegate->lock);
        m_delegate->loader = nullptr;
    }
    {
        const std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_queue.cancelAll();
    m_queue.waitUntilAllFinished();
    std::vector<URLSession::TaskIdentifier> running;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& [id, task] : m_tasks)
            running.push_back(id);
        for (auto& [id, download] : m_downloads) {
            running.push_back(id);
            if (download.fd >= 0) {
                ::close(download.fd);
                std::error_code ignored;
                std::filesystem::remove(download.partial, ignored);
            }
        }
    }
    for (const auto id : running)
        m_session->cancel(id);
}

void ImageLoader::registerSchemes(platform::WebContext& context) {
    for (const char* scheme : {"tarvel-http", "tarvel-https"}) {
        context.registerScheme(scheme, [this](std::shared_ptr<platform::SchemeRequest> request) {
            startTask(std::make_shared<WebKitSchemeTask>(std::move(request)));
        });
    }
}

void ImageLoader::setBuiltInSource(BuiltInSource source) {
    m_builtInSource = std::move(source);
}

bool ImageLoader::isFetching(std::string_view address) const {
    const std::lock_guard lock(m_lock);
    return m_fetching.contains(ImageURLCache::key(address));
}

// MARK: answers

bool ImageLoader::isActive(const std::shared_ptr<CoreSchemeTask>& task) const {
    const std::lock_guard lock(m_lock);
    return m_activeUrlSchemeTasks.contains(task);
}

void ImageLoader::sendResponse(const std::shared_ptr<CoreSchemeTask>& task, const platform::HTTPURLResponse& response) {
    if (isActive(task))
        task->sendResponse(response);
}

void ImageLoader::sendData(const std::shared_ptr<CoreSchemeTask>& task, std::string_view data) {
    if (isActive(task))
        task->sendData(data);
}

void ImageLoader::finish(const std::shared_ptr<CoreSchemeTask>& task) {
    bool wasActive = false;
    {
        const std::lock_guard lock(m_lock);
        wasActive = m_activeUrlSchemeTasks.erase(task) > 0;
    }
    if (wasActive)
        task->finish();
}

void ImageLoader::fail(const std::shared_ptr<CoreSchemeTask>& task, const Error& error) {
    bool wasActive = false;
    {
        const std::lock_guard lock(m_lock);
        wasActive = m_activeUrlSchemeTasks.erase(task) > 0;
    }
    if (wasActive)
        task->fail(error);
}

void ImageLoader::answer(const std::shared_ptr<CoreSchemeTask>& task, const ImageURLCache::Entry& entry) {
    sendResponse(task, entry.response);
    sendData(task, entry.data);
    finish(task);
}

void ImageLoader::removeURL(std::string_view address, const CoreSchemeTask* owner) {
    std::vector<std::shared_ptr<CoreSchemeTask>> waiting;
    {
        const std::lock_guard lock(m_lock);
        const auto key = ImageURLCache::key(address);
        const auto found = m_fetching.find(key);
        // Only the request that downloads an address gives it up; one that only waited has nothing to remove.
        if (found == m_fetching.end() || found->second != owner)
            return;
        m_fetching.erase(found);
        if (auto parked = m_waiting.find(key); parked != m_waiting.end()) {
            waiting = std::move(parked->second);
            m_waiting.erase(parked);
        }
        if (m_closing)
            return;
    }
    for (auto& task : waiting)
        m_queue.add([this, task = std::move(task)] { waitAndStart(task); });
}

// MARK: requests

void ImageLoader::startTask(std::shared_ptr<CoreSchemeTask> task) {
    {
        const std::lock_guard lock(m_lock);
        m_activeUrlSchemeTasks.insert(task);
    }
    // The destructor drains the queue, so an operation never outlives the loader.
    m_queue.add([this, task = std::move(task)] { waitAndStart(task); });
}

void ImageLoader::waitAndStart(const std::shared_ptr<CoreSchemeTask>& task) {
    pthread_setname_np(pthread_self(), "ImageLoader");
    if (!isActive(task))
        return; // stopped before its turn
    const std::string address = ImageURLCache::key(task->address());
    const auto url = address.empty() ? std::nullopt : URL::lenient(address);
    // Page images come from the web and nowhere else.
    if (!url || (url->scheme() != "http" && url->scheme() != "https"))
        return fail(task, userCancelledError());
    if (m_builtInSource) {
        if (auto builtIn = m_builtInSource(*url, task->address())) {
            if (*builtIn)
                answer(task, **builtIn);
            else
                fail(task, userCancelledError());
            return;
        }
    }
    // Cache hits need no claim, so the requests that waited for one download are all answered at once.
    if (serveFromCache(task, address))
        return;
    {
        const std::lock_guard lock(m_lock);
        if (m_closing || !m_activeUrlSchemeTasks.contains(task))
            return;
        // The test and the claim are one step, so two requests never download one address at once. A request that
        // finds the address taken waits off the queue, so that it holds no place the downloads need, and comes back
        // when the downloader gives the address up.
        if (!m_fetching.try_emplace(address, task.get()).second) {
            m_waiting[address].push_back(task);
            return;
        }
    }
    start(task, address, *url);
}

bool ImageLoader::serveFromCache(const std::shared_ptr<CoreSchemeTask>& task, const std::string& address) {
    const auto entry = m_cache.cachedResponse(address);
    if (!entry)
        return false;
    if (!entry->decodes) {
        if (!ui::Image::decode(entry->data)) {
            // Dropped first, so that a download replaces it rather than the same bytes coming back.
            m_cache.remove(address);
            return false;
        }
        m_cache.markDecodes(address);
    }
    answer(task, *entry);
    return true;
}

void ImageLoader::start(const std::shared_ptr<CoreSchemeTask>& task, const std::string& address, const URL& url) {
    if (!isActive(task)) {
        removeURL(address, task.get());
        return;
    }
    // The download that ended between the first look and the claim.
    if (const auto entry = m_cache.cachedResponse(address);
        entry && (entry->decodes || ui::Image::decode(entry->data))) {
        removeURL(address, task.get());
        return answer(task, *entry);
    }
    startDataTask(task, address, url);
}

void ImageLoader::startDataTask(const std::shared_ptr<CoreSchemeTask>& task, const std::string& address,
                                const URL& url) {
    platform::URLRequest request(url);
    request.maximumBodySize = kMaximumImageSize;
    request.handlesCookies = false;
    for (const auto& [name, value] : task->headerFields()) {
        // A conditional request could be answered 304, which leaves the page nothing to show.
        if (!platform::headerNameEquals(name, "If-None-Match"))
            request.setValue(value, name);
    }
    if (!request.isSendable()) {
        removeURL(address, task.get());
        fail(task, userCancelledError());
        return;
    }
    const auto id = m_session->delegateTask(std::move(request));
    {
        const std::lock_guard lock(m_lock);
        m_tasks.emplace(id, DataTask{.task = task, .address = address, .url = url});
    }
    m_session->resume(id);
}

void ImageLoader::stopTask(const std::shared_ptr<CoreSchemeTask>& task) {
    std::optional<URLSession::TaskIdentifier> dataTask;
    {
        const std::lock_guard lock(m_lock);
        m_activeUrlSchemeTasks.erase(task);
        removeURL(task->address(), task.get());
        if (auto parked = m_waiting.find(ImageURLCache::key(task->address())); parked != m_waiting.end())
            std::erase(parked->second, task);
        const auto found = std::ranges::find_if(m_tasks, [&](const auto& entry) { return entry.second.task == task; });
        if (found != m_tasks.end()) {
            dataTask = found->first;
            m_tasks.erase(found);
        }
    }
    if (dataTask)
        m_session->cancel(*dataTask);
}

std::optional<ImageURLCache::Entry> ImageLoader::cachedResponse(std::string_view address) {
    return m_cache.cachedResponse(address);
}

void ImageLoader::cancelActiveTasks() {
    std::vector<std::shared_ptr<CoreSchemeTask>> webTasks;
    {
        const std::lock_guard lock(m_lock);
        for (const auto& task : m_activeUrlSchemeTasks)
            if (task->kind() == CoreSchemeTask::Kind::webView)
                webTasks.push_back(task);
    }
    if (webTasks.empty())
        return;
    m_queue.add([loader = this, webTasks = std::move(webTasks)] {
        for (const auto& task : webTasks) {
            loader->fail(task, platform::urlError(platform::URLErrorCode::notConnectedToInternet));
            std::optional<URLSession::TaskIdentifier> dataTask;
            {
                const std::lock_guard lock(loader->m_lock);
                const auto found =
                    std::ranges::find_if(loader->m_tasks, [&](const auto& entry) { return entry.second.task == task; });
                if (found != loader->m_tasks.end())
                    dataTask = found->first; // its end removes the entry and the address
            }
            if (dataTask)
                loader->m_session->cancel(*dataTask);
        }
    });
}

bool ImageLoader::acceptsResponse(const platform::HTTPURLResponse& response, const URL& url) {
    if (response.statusCode < 200 || response.statusCode > 299)
        return false;
    const auto mime = mimeTypeOf(response);
    if (!mime)
        return false;
    if (mime->starts_with("image"))
        return true;
    const std::string path = loaderLowercased(pathOf(url));
    const auto dot = path.rfind('.');
    return dot != std::string::npos && std::ranges::find(kAllowedImageExtensions, std::string_view(path).substr(dot)) !=
                                           kAllowedImageExtensions.end();
}

// MARK: the session's delegate, on its serial queue

URLSession::ResponseDisposition ImageLoader::didReceiveResponse(URLSession::TaskIdentifier id,
                                                                const platform::HTTPURLResponse& response) {
    std::shared_ptr<CoreSchemeTask> task;
    bool accepted = false;
    {
        const std::lock_guard lock(m_lock);
        if (auto download = m_downloads.find(id); download != m_downloads.end()) {
            if (response.statusCode < 200 || response.statusCode > 299) {
                download->second.writeError =
                    Error{.code = response.statusCode,
                          .message = platform::fillingPlaceholder(platform::localizedString("The server answered %@."),
                                                                  std::to_string(response.statusCode)),
                          .detail = response.url.absoluteString()};
                return URLSession::ResponseDisposition::cancel;
            }
            download->second.mimeType = mimeTypeOf(response);
            return URLSession::ResponseDisposition::allow;
        }
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end())
            return URLSession::ResponseDisposition::cancel;
        task = found->second.task;
        // The address asked for decides, not where a redirect ended.
        accepted = acceptsResponse(response, found->second.url);
        found->second.accepted = accepted;
        found->second.contentType = response.value("Content-Type");
    }
    if (!accepted) {
        fail(task, userCancelledError());
        return URLSession::ResponseDisposition::cancel;
    }
    if (!isActive(task))
        return URLSession::ResponseDisposition::cancel;
    sendResponse(task, response);
    return URLSession::ResponseDisposition::allow;
}

void ImageLoader::didReceiveData(URLSession::TaskIdentifier id, std::string_view data) {
    std::shared_ptr<CoreSchemeTask> task;
    {
        const std::lock_guard lock(m_lock);
        if (auto download = m_downloads.find(id); download != m_downloads.end()) {
            auto& file = download->second;
            if (file.fd >= 0 && !file.writeError && !writeAll(file.fd, data))
                file.writeError = errnoError("writing", file.partial, errno);
            return;
        }
        const auto found = m_tasks.find(id);
        if (found == m_tasks.end() || !found->second.accepted)
            return;
        found->second.body.append(data);
        task = found->second.task;
    }
    sendData(task, data);
}

void ImageLoader::didComplete(URLSession::TaskIdentifier id, std::optional<Error> error) {
    std::optional<DataTask> entry;
    std::optional<Download> download;
    {
        const std::lock_guard lock(m_lock);
        if (auto found = m_downloads.find(id); found != m_downloads.end()) {
            download = std::move(found->second);
            m_downloads.erase(found);
        } else if (auto task = m_tasks.find(id); task != m_tasks.end()) {
            entry = std::move(task->second);
            m_tasks.erase(task);
        }
    }
    if (download)
        return downloadDidComplete(std::move(*download), std::move(error));
    if (!entry)
        return; // stopped: its stop gave up the address
    // Stored before the address is given up, so the requests waiting for it find it.
    const bool succeeded = !error && entry->accepted;
    if (succeeded)
        m_cache.store(entry->address, entry->contentType, std::move(entry->body));
    removeURL(entry->address, entry->task.get());
    if (succeeded)
        finish(entry->task);
    else
        fail(entry->task, error.value_or(userCancelledError()));
}

// MARK: saving to the Downloads folder

std::optional<std::filesystem::path> ImageLoader::downloadsFolder() const {
    if (m_configuration.downloadsFolder)
        return m_configuration.downloadsFolder;
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (folder == nullptr)
        return std::nullopt;
    return std::filesystem::path(folder);
}

void ImageLoader::saveImage(std::string_view urlString, bool download, SaveCompletion completion) {
    const auto url = URL::lenient(ImageURLCache::key(urlString));
    const auto entry = m_cache.cachedResponse(urlString);
    if (!entry) {
        if (!download)
            return;
        if (!url)
            return report(completion,
                          tl::unexpected(Error{.message = platform::localizedString("The address is not valid."),
                                               .detail = std::string(urlString)}));
        return startDownload(*url, "tarvel-image", std::move(completion));
    }
    const auto folder = downloadsFolder();
    if (!folder)
        return report(completion,
                      tl::unexpected(Error{.message = platform::localizedString("There is no Downloads folder.")}));
    const auto [base, extension] = downloadName(url, "tarvel-image", entry->mimeType());
    auto file = createUniqueFile(*folder, base, extension);
    if (!file)
        return report(completion, tl::unexpected(file.error()));
    const auto [fd, path] = *file;
    const bool written = writeAll(fd, entry->data);
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return report(completion, tl::unexpected(errnoError("writing", path, written ? EIO : writeErrno)));
    }
    report(completion, path);
}

void ImageLoader::download(std::string_view urlString, SaveCompletion completion) {
    // An address of the page still carries the prefix, which no session can load.
    if (const auto url = URL::lenient(ImageURLCache::key(urlString)))
        startDownload(*url, "tarvel-download", std::move(completion));
}

void ImageLoader::startDownload(const URL& url, std::string defaultName, SaveCompletion completion) {
    if (url.scheme() != "http" && url.scheme() != "https")
        return report(completion, tl::unexpected(userCancelledError()));
    const auto folder = downloadsFolder();
    if (!folder)
        return report(completion,
                      tl::unexpected(Error{.message = platform::localizedString("There is no Downloads folder.")}));
    // The body streams into a hidden file beside its destination, so the final step is a rename.
    std::string partial = (*folder / ".tarvel-download-XXXXXX").string();
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);
    if (fd < 0)
        return report(completion, tl::unexpected(errnoError("creating", partial, errno)));
    platform::URLRequest request(url);
    request.maximumBodySize = kMaximumDownloadSize;
    request.handlesCookies = false;
    const auto id = m_session->delegateTask(std::move(request));
    {
        const std::lock_guard lock(m_lock);
        m_downloads.emplace(id, Download{.defaultName = std::move(defaultName),
                                         .url = url,
                                         .completion = std::move(completion),
                                         .partial = partial,
                                         .fd = fd});
    }
    m_session->resume(id);
}

void ImageLoader::downloadDidComplete(Download download, std::optional<Error> error) {
    std::error_code ignored;
    if (::close(download.fd) != 0 && !download.writeError)
        download.writeError = errnoError("writing", download.partial, errno);
    if (error || download.writeError) {
        std::filesystem::remove(download.partial, ignored);
        return report(download.completion, tl::unexpected(download.writeError ? *download.writeError : *error));
    }
    const auto folder = download.partial.parent_path();
    const auto [base, extension] = downloadName(download.url, download.defaultName, download.mimeType);
    auto file = createUniqueFile(folder, base, extension);
    if (!file) {
        std::filesystem::remove(download.partial, ignored);
        return report(download.completion, tl::unexpected(file.error()));
    }
    ::close(file->first);
    // Over the empty file just made for this name: nothing else's is replaced.
    if (::rename(download.partial.c_str(), file->second.c_str()) != 0) {
        const int code = errno;
        std::filesystem::remove(download.partial, ignored);
        std::filesystem::remove(file->second, ignored);
        return report(download.completion, tl::unexpected(errnoError("moving to", file->second, code)));
    }
    report(download.completion, file->second);
}

namespace {

// "/" and control characters would make a path or a broken name of it.
std::string sanitizedName(std::string name) {
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '_';
    return name;
}

// At most `limit` bytes, not cutting a UTF-8 sequence.
std::string cutToBytes(std::string text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(characters) - first + 1));
}

} // namespace

std::pair<std::string, std::string> downloadName(const std::optional<URL>& url, std::string_view defaultName,
                                                 const std::optional<std::string>& mimeType) {
    std::string name;
    if (url) {
        std::string path = pathOf(*url);
        const auto slash = path.rfind('/');
        std::string component = slash == std::string::npos ? path : path.substr(slash + 1);
        if (char* decoded = g_uri_unescape_string(component.c_str(), nullptr)) {
            component = decoded;
            g_free(decoded);
        }
        name = sanitizedName(trimmed(component, ". \n\r\t"));
        if (trimmed(name, " \t\n\r\v\f").empty())
            name.clear();
    }
    if (name.empty())
        name = defaultName;
    if (name.find('.') == std::string::npos && mimeType) {
        const auto slash = mimeType->rfind('/');
        name += "." + sanitizedName(slash == std::string::npos ? *mimeType : mimeType->substr(slash + 1));
    }
    name = cutToBytes(std::move(name), kMaximumNameBytes);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

Result<std::pair<int, std::filesystem::path>> createUniqueFile(const std::filesystem::path& folder,
                                                               const std::string& base, const std::string& extension) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const std::string suffix = attempt == 0 ? "" : "-" + std::to_string(attempt);
        std::string extensionPart = cutToBytes(extension, kMaximumNameBytes - suffix.size() - 1);
        std::string name =
            cutToBytes(base, kMaximumNameBytes - suffix.size() - extensionPart.size()) + suffix + extensionPart;
        const auto path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0)
            return std::pair{fd, path};
        if (errno != EEXIST)
            return tl::unexpected(errnoError("creating", path, errno));
    }
    return tl::unexpected(Error{.message = platform::localizedString("The file couldn't be saved."),
                                .detail = "no free name in " + folder.string()});
}

} // namespace tarvel::web
