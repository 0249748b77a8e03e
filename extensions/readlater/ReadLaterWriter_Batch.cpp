#include <algorithm>
#include <map>
#include <string_view>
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

using Batches = std::vector<std::vector<cloud::Record>>;

// The records in operations of CloudLater::kBatchSize, in the order given.
Batches batchesOf(std::vector<cloud::Record> records) {
    Batches batches;
    for (auto& record : records) {
        if (batches.empty() || batches.back().size() == CloudLater::kBatchSize)
            batches.emplace_back().reserve(std::min(CloudLater::kBatchSize, records.size()));
        batches.back().push_back(std::move(record));
    }
    return batches;
}

// One record per name, the last one made under it, in the order of the names.
std::vector<cloud::Record> lastOfEachName(std::vector<cloud::Record> made) {
    // The names beside their places, so the sort compares without reaching into the records.
    std::vector<std::pair<std::string_view, std::size_t>> order;
    order.reserve(made.size());
    for (std::size_t i = 0; i < made.size(); ++i)
        order.emplace_back(made[i].id().name, i);
    std::sort(order.begin(), order.end());
    std::vector<cloud::Record> kept;
    kept.reserve(made.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || order[i + 1].first != order[i].first)
            kept.push_back(std::move(made[order[i].second]));
    return kept;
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

    // A site's stream is made once, from the last of its links, as a stream saved for each link would end.
    struct Site {
        std::string site;
        bool https = false;
    };
    std::map<std::string, Site> sites; // by stream name
    std::vector<cloud::Record> made;
    made.reserve(urls.size());
    StreamNames streamNames;
    for (const auto& url : urls) {
        auto link = makeLinkItem(url, cloud->zone(), tag, &streamNames);
        if (!link)
            continue;
        sites.insert_or_assign(std::move(link->streamName), Site{std::move(link->site), link->https});
        made.push_back(std::move(link->item));
    }
    // Nothing to save is not a success: the caller asked for links and none of them can be kept.
    if (made.empty())
        return report->fail(kNoValidURL);
    if (cloud->storeMissing())
        return report->fail(kNoReadLaterAccount);
    std::vector<cloud::Record> siteRecords;
    siteRecords.reserve(sites.size());
    for (auto& [name, site] : sites)
        siteRecords.push_back(makeStreamRecord(name, site.site, site.https, cloud->zone()));
    Batches streams = batchesOf(std::move(siteRecords));
    // Handed from the site phase to the article phase.
    auto items = std::make_shared<Batches>(batchesOf(lastOfEachName(std::move(made))));

    cloud->container()->accountStatus([cloud, streams = std::move(streams), items, tag, report](
                                          cloud::AccountStatus status, std::optional<cloud::CloudError> error) mutable {
        if (const auto failure = accountFailureMessage(status, error))
            return report->fail(*failure);
        if (cloud->storeDamage())
            return report->fail(kDatabaseDamaged);
        cloud->save(std::move(streams),
                    [cloud, items, tag, report](bool saved, std::optional<cloud::CloudError> streamError) {
                        if (!saved)
                            return report->fail(batchFailureMessage(streamError));
                        cloud->save(std::move(*items),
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
