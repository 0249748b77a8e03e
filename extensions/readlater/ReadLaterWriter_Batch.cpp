#include <algorithm>
#include <map>
#include <utility>

#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/LinkRecords.h"
#include "extensions/readlater/ProgramNotice.h"
#include "extensions/readlater/ReadLaterMessages.h"
#include "extensions/readlater/ReadLaterWriter.h"
#include "extensions/readlater/ReadLaterWriter_Report.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"

namespace tarvel::ext {

namespace {

using RecordsByName = std::map<std::string, cloud::Record>;

std::vector<std::vector<cloud::Record>> batchesOf(RecordsByName records) {
    std::vector<std::vector<cloud::Record>> batches;
    for (auto& [name, record] : records) {
        if (batches.empty() || batches.back().size() == CloudLater::kBatchSize)
            batches.emplace_back().reserve(std::min(CloudLater::kBatchSize, records.size()));
        batches.back().push_back(std::move(record));
    }
    return batches;
}

std::string_view batchFailureMessage(const std::optional<cloud::CloudError>& error) {
    if (const auto cause = error ? storeFailureMessage(*error) : std::nullopt)
        return *cause;
    return error && isNoInternetConnection(*error) ? kNoInternet : kUnableToSave;
}

} // namespace

void ReadLaterWriter::save(const std::vector<std::string>& urls) {
    std::shared_ptr<Report> report;
    std::optional<std::string> tag;
    {
        std::lock_guard lock(m_lock);
        m_urlHandler = nullptr;
        report = m_report;
        tag = m_tag;
    }
    auto cloud = m_makeCloud();
    {
        std::lock_guard lock(m_lock);
        m_coreCloud = cloud;
    }
    if (isTagTooLong(tag))
        return report->fail(kUnableToSave);

    RecordsByName streams;
    auto items = std::make_shared<RecordsByName>(); // handed from the site phase to the article phase
    for (const auto& url : urls) {
        auto records = makeLinkRecords(url, cloud->zone(), tag);
        if (!records)
            continue;
        streams.insert_or_assign(records->streamName, std::move(records->stream));
        auto name = records->item.id().name;
        items->insert_or_assign(std::move(name), std::move(records->item));
    }
    // Nothing to save is not a success: the caller asked for links and none of them can be kept.
    if (items->empty())
        return report->fail(kNoValidURL);
    if (cloud->storeMissing())
        return report->fail(kNoReadLaterAccount);

    cloud->container()->accountStatus([cloud, streams = std::move(streams), items, tag, report](
                                          cloud::AccountStatus status, std::optional<cloud::CloudError> error) mutable {
        if (const auto failure = accountFailureMessage(status, error))
            return report->fail(*failure);
        cloud->save(batchesOf(std::move(streams)),
                    [cloud, items, tag, report](bool saved, std::optional<cloud::CloudError> streamError) {
                        if (!saved)
                            return report->fail(batchFailureMessage(streamError));
                        cloud->save(batchesOf(std::move(*items)),
                                    // Holding the record writer until its answer, as the single save does.
                                    [cloud, tag, report](bool itemsSaved, std::optional<cloud::CloudError> itemError) {
                                        if (!itemsSaved)
                                            return report->fail(batchFailureMessage(itemError));
                                        if (tag)
                                            addReadLaterTag(*tag);
                                        tellProgramOfSavedLinks();
                                        report->deliver(true, std::nullopt);
                                    });
                    });
    });
}

} // namespace tarvel::ext
