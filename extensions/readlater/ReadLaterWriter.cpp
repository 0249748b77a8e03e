#include "extensions/readlater/ReadLaterWriter.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "extensions/readlater/CloudLater.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Record.h"
#include "platform/http/URL.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/MD5.h"
#include "platform/text/URLString.h"

namespace tarvel::ext {

namespace {

constexpr std::string_view kNoValidURL = "No valid URL was provided.";
constexpr std::string_view kNoAccount = "Error: No iCloud account.";
constexpr std::string_view kAccessDenied = "Access to iCloud denied.";
constexpr std::string_view kNoInternet = "No Internet connection.";
constexpr std::string_view kNotEnoughStorage = "Not enough iCloud storage.";
constexpr std::string_view kUnableToSave = "Unable to save item.";

// The read-later placeholder the program downloads the page for.
constexpr std::string_view kPlaceholder = "<tarvel-read-later />";

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string_view saveFailureMessage(const std::optional<cloud::CloudError>& error) {
    if (error && error->is(cloud::CloudErrorCode::quotaExceeded))
        return kNotEnoughStorage;
    if (error && isNoInternetConnection(*error))
        return kNoInternet;
    return kUnableToSave;
}

} // namespace

struct ReadLaterWriter::Report {
    explicit Report(Handler toCall) : handler(std::move(toCall)) {}

    // The first call reaches the handler; later ones, and any after the writer dropped it, nothing.
    void deliver(bool success, std::optional<std::string> message) {
        Handler taken;
        {
            std::lock_guard lock(mutex);
            taken = std::move(handler);
            handler = nullptr;
        }
        if (taken)
            taken(success, std::move(message));
    }
    void fail(std::string_view message) { deliver(false, std::string(message)); }
    void drop() {
        std::lock_guard lock(mutex);
        handler = nullptr;
    }

    std::mutex mutex;
    Handler handler; // mutex
};

std::shared_ptr<ReadLaterWriter> ReadLaterWriter::create(std::shared_ptr<ExtensionContext> context,
                                                         CloudMaker makeCloud) {
    if (!makeCloud)
        makeCloud = CloudLater::create;
    return std::make_shared<ReadLaterWriter>(std::move(context), std::move(makeCloud));
}

ReadLaterWriter::ReadLaterWriter(std::shared_ptr<ExtensionContext> context, CloudMaker makeCloud)
    : m_makeCloud(std::move(makeCloud)), m_coreCloud(m_makeCloud()), m_context(std::move(context)),
      m_report(std::make_shared<Report>(nullptr)) {}

void ReadLaterWriter::setTag(std::optional<std::string> tag) {
    std::lock_guard lock(m_lock);
    m_tag = std::move(tag);
}

void ReadLaterWriter::setURLHandler(URLHandler handler) {
    std::lock_guard lock(m_lock);
    m_urlHandler = std::move(handler);
}

void ReadLaterWriter::setHandler(Handler handler) {
    std::lock_guard lock(m_lock);
    m_report->drop();
    m_report = std::make_shared<Report>(std::move(handler));
}

std::shared_ptr<ReadLaterWriter::Report> ReadLaterWriter::currentReport() {
    std::lock_guard lock(m_lock);
    return m_report;
}

void ReadLaterWriter::saveFromContext(Handler handler) {
    setHandler(std::move(handler));
    std::shared_ptr<ItemProvider> urlCandidate, textCandidate;
    if (m_context) {
        for (const auto& item : m_context->inputItems) {
            for (const auto& attachment : item.attachments) {
                if (attachment->canLoadURL())
                    urlCandidate = attachment;
                else if (attachment->canLoadText())
                    textCandidate = attachment;
            }
        }
    }
    const auto report = currentReport();
    // A writer let go while a provider loads has sent nothing: that is the outcome to report.
    if (urlCandidate) {
        urlCandidate->loadURL([weakSelf = weak_from_this(), report](std::optional<std::string> url) {
            auto self = weakSelf.lock();
            if (!self)
                return report->fail(kUnableToSave);
            if (!url)
                return report->fail(kNoValidURL);
            self->save(*url);
        });
    } else if (textCandidate) {
        textCandidate->loadText([weakSelf = weak_from_this(), report](std::optional<std::string> text) {
            auto self = weakSelf.lock();
            if (!self)
                return report->fail(kUnableToSave);
            self->saveText(text);
        });
    } else {
        report->fail(kNoValidURL);
    }
}

void ReadLaterWriter::saveText(const std::optional<std::string>& text) {
    if (text && text->starts_with("http") && platform::URL::make(*text))
        return save(*text);
    const auto report = currentReport();
    report->fail(kNoValidURL); // outside the lock: the handler may call the writer
}

void ReadLaterWriter::save(std::string_view url) {
    URLHandler urlHandler;
    std::shared_ptr<Report> report;
    std::optional<std::string> tag;
    {
        std::lock_guard lock(m_lock);
        urlHandler = std::exchange(m_urlHandler, nullptr);
        report = m_report;
        tag = m_tag;
    }
    const std::string link(url);
    if (urlHandler)
        urlHandler(link);
    // The prefix is tested on the text as given, so "HTTP://" is refused even where parsing would lower its scheme.
    if (link.size() > kMaximumURLBytes || !(link.starts_with("http://") || link.starts_with("https://")))
        return report->fail(kNoValidURL);
    auto cloud = m_makeCloud();
    {
        std::lock_guard lock(m_lock);
        m_coreCloud = cloud;
    }
    const auto parsed = platform::URL::make(link);
    if (!parsed || parsed->host().empty())
        return report->fail(kNoValidURL);
    if (tag && characterCount(*tag) > kMaximumTagCharacters)
        return report->fail(kUnableToSave);

    const std::string site = removingSchemeAndWWW(parsed->host());
    const std::string streamName = md5(site);
    cloud::Record stream("RLStream", {streamName, cloud->zone()});
    stream.set("link", parsed->scheme() + "://" + site);
    stream.set("title", site);

    cloud::Record item("RLItem", {md5(link), cloud->zone()});
    item.set("link", link);
    item.set("publishedDate", platform::secondsSince1970());
    item.set("stream", cloud->zone().name + "/Feed/" + streamName);
    item.set("unread", std::int64_t{1});
    item.set("starred", std::int64_t{0});
    item.set("htmlContent", std::string(kPlaceholder));
    if (tag)
        item.set("tags", std::vector<std::string>{*tag});

    cloud->container()->accountStatus([cloud, stream = std::move(stream), item = std::move(item), tag,
                                       report](cloud::AccountStatus status, std::optional<cloud::CloudError> error) {
        switch (status) {
        case cloud::AccountStatus::available:
            break;
        case cloud::AccountStatus::noAccount:
            return report->fail(kNoAccount);
        case cloud::AccountStatus::restricted:
            return report->fail(kAccessDenied);
        default:
            return report->fail(error && isNoInternetConnection(*error) ? kNoInternet : kUnableToSave);
        }
        cloud->save(stream, [cloud, item, tag, report](bool saved, std::optional<cloud::CloudError> streamError) {
            if (!saved)
                return report->fail(saveFailureMessage(streamError));
            // Holding the record writer until its answer: a save whose writer is gone counts as failed.
            cloud->save(item, [cloud, tag, report](bool itemSaved, std::optional<cloud::CloudError> itemError) {
                if (!itemSaved)
                    return report->fail(saveFailureMessage(itemError));
                // The merge runs under the suite's file lock, so a tag the program stores meanwhile stays.
                if (tag)
                    addReadLaterTag(*tag);
                report->deliver(true, std::nullopt);
            });
        });
    });
}

} // namespace tarvel::ext
