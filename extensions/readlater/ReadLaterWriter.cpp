#include "extensions/readlater/ReadLaterWriter.h"

#include <utility>

#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/LinkRecords.h"
#include "extensions/readlater/ProgramNotice.h"
#include "extensions/readlater/ReadLaterMessages.h"
#include "extensions/readlater/ReadLaterWriter_Report.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/cloud/Container.h"
#include "platform/http/URL.h"

namespace tarvel::ext {

namespace {

std::string_view saveFailureMessage(const std::optional<cloud::CloudError>& error) {
    if (const auto cause = error ? storeFailureMessage(*error) : std::nullopt)
        return *cause;
    if (error && error->is(cloud::CloudErrorCode::quotaExceeded))
        return kNotEnoughStorage;
    if (error && isNoInternetConnection(*error))
        return kNoInternet;
    return kUnableToSave;
}

} // namespace

bool isTagTooLong(const std::optional<std::string>& tag) {
    if (!tag)
        return false;
    std::size_t characters = 0;
    for (const char c : *tag)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters > ReadLaterWriter::kMaximumTagCharacters;
}

std::optional<std::string_view> accountFailureMessage(cloud::AccountStatus status,
                                                      const std::optional<cloud::CloudError>& error) {
    switch (status) {
    case cloud::AccountStatus::available:
        return std::nullopt;
    case cloud::AccountStatus::noAccount:
        return kNoAccount;
    case cloud::AccountStatus::restricted:
        return kAccessDenied;
    default:
        if (const auto cause = error ? storeFailureMessage(*error) : std::nullopt)
            return *cause;
        return error && isNoInternetConnection(*error) ? kNoInternet : kUnableToSave;
    }
}

std::shared_ptr<ReadLaterWriter> ReadLaterWriter::create(std::shared_ptr<ExtensionContext> context,
                                                         CloudMaker makeCloud) {
    if (!makeCloud)
        makeCloud = CloudLater::create;
    return std::make_shared<ReadLaterWriter>(std::move(context), std::move(makeCloud));
}

ReadLaterWriter::ReadLaterWriter(std::shared_ptr<ExtensionContext> context, CloudMaker makeCloud)
    : m_makeCloud(std::move(makeCloud)), m_coreCloud(m_makeCloud()), m_context(std::move(context)),
      m_report(std::make_shared<Report>(nullptr)) {
}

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
    // Text another program shares often carries its link among other words.
    if (const auto link = text ? firstLinkIn(*text) : std::nullopt)
        return save(*link);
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
    auto cloud = m_makeCloud();
    {
        std::lock_guard lock(m_lock);
        m_coreCloud = cloud;
    }
    auto records = makeLinkRecords(link, cloud->zone(), tag);
    if (!records)
        return report->fail(kNoValidURL);
    if (isTagTooLong(tag))
        return report->fail(kUnableToSave);
    if (cloud->storeMissing())
        return report->fail(kNoReadLaterAccount);

    cloud->container()->accountStatus([cloud, stream = std::move(records->stream), item = std::move(records->item), tag,
                                       report](cloud::AccountStatus status, std::optional<cloud::CloudError> error) {
        if (const auto failure = accountFailureMessage(status, error))
            return report->fail(*failure);
        if (cloud->storeDamage())
            return report->fail(kDatabaseDamaged);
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
                tellProgramOfSavedLinks();
                report->deliver(true, std::nullopt);
            });
        });
    });
}

} // namespace tarvel::ext
