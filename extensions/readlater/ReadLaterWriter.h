#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/readlater/ExtensionContext.h"

namespace tarvel::ext {

class CloudLater;

// Saves one link to the read-later list: finds it in the extension's input (or takes it directly), checks the
// account, saves the site's RLStream and then the link's RLItem, adds the chosen tag to the shared tag list and
// reports once, with a message the extension shows as it stands. One writer per save; the callbacks do not keep it
// alive, but the report does not depend on it: a save whose writer was let go still ends in its one report, so an
// executable waiting for it never hangs. Thread: set up on one thread; the handlers run on whichever thread
// delivered the answer that ends the step (a provider's, the cloud worker).
class ReadLaterWriter final : public std::enable_shared_from_this<ReadLaterWriter> {
public:
    using Handler = std::function<void(bool success, std::optional<std::string> message)>;
    using URLHandler = std::function<void(const std::string& url)>;

    // Longer input from another program is refused rather than stored.
    static constexpr std::size_t kMaximumURLBytes = 8 * 1024;
    static constexpr std::size_t kMaximumTagCharacters = 200;

    // Makes the record writer for each save; tests hand one over a container they prepared.
    using CloudMaker = std::function<std::shared_ptr<CloudLater>()>;

    static std::shared_ptr<ReadLaterWriter> create(std::shared_ptr<ExtensionContext> context = nullptr,
                                                   CloudMaker makeCloud = nullptr);

    void setTag(std::optional<std::string> tag);
    // Told the link before any check, once.
    void setURLHandler(URLHandler handler);
    void setHandler(Handler handler);

    // Saves the last URL attachment over all items, else the first http(s) link inside the last text attachment.
    void saveFromContext(Handler handler);
    // The handler must be set first.
    void save(std::string_view url);
    // Saves a list of links at once: one RLStream per site and one RLItem per link (a later duplicate replaces an
    // earlier one), sent in batches of CloudLater::kBatchSize, every site before any article. Links the single save
    // refuses are skipped; a list with none left is refused with "No valid URL was provided." before anything is
    // sent. The URL handler is not told. The handler must be set first.
    void save(const std::vector<std::string>& urls);

    ReadLaterWriter(std::shared_ptr<ExtensionContext> context, CloudMaker makeCloud);

private:
    struct Report; // the one handler call, shared with the callbacks of the save under way

    std::shared_ptr<Report> currentReport();
    void saveText(const std::optional<std::string>& text);

    const CloudMaker m_makeCloud;
    std::shared_ptr<CloudLater> m_coreCloud; // m_lock; replaced at every save
    const std::shared_ptr<ExtensionContext> m_context;
    std::mutex m_lock;
    URLHandler m_urlHandler;          // m_lock
    std::shared_ptr<Report> m_report; // m_lock
    std::optional<std::string> m_tag; // m_lock
};

} // namespace tarvel::ext
