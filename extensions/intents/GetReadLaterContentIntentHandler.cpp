#include "extensions/intents/GetReadLaterContentIntentHandler.h"

#include <algorithm>
#include <utility>

#include "extensions/intents/OperationDeadline.h"
#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/ReadLaterMessages.h"
#include "extensions/readlater/ReadLaterWriter_Report.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/text/TextScanner.h"

namespace tarvel::intents {

namespace {

constexpr std::string_view kUsage = "usage: tarvel-intents content ID...";
constexpr std::string_view kNoSuchArticle = "no such article";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The article named as the request gave it, with the content as its display string.
Response contentResponse(const ReadLaterItem& request, std::string content) {
    ReadLaterItem item = request;
    item.displayString = std::move(content);
    Response response{kCodeSuccess};
    response.payload["item"] = item.toJSON();
    return response;
}

} // namespace

GetReadLaterContentIntentHandler::GetReadLaterContentIntentHandler(ext::ReadLaterWriter::CloudMaker makeCloud)
    : m_coreCloud(makeCloud ? makeCloud() : ext::CloudLater::createForReading()) {
}

std::vector<Resolution> GetReadLaterContentIntentHandler::resolveItem(const std::vector<ReadLaterItem>& items) {
    return resolveReadLaterItems(items);
}

void GetReadLaterContentIntentHandler::handleGetReadLaterContent(const std::vector<ReadLaterItem>& items,
                                                                 std::function<void(Response)> completion) {
    if (items.empty())
        return completion(failure(kCodeFailure, "no article given"));
    const ReadLaterItem request = items.front();
    auto answer = [completion = std::move(completion)](Response response) {
        platform::MainQueue::async([completion, response = std::move(response)] { completion(response); });
    };
    // Asking a home without records would make an empty store there: content only reads.
    if (m_coreCloud->storeMissing())
        return answer(failure(kCodeFailure, ext::failureReason(ext::kNoReadLaterAccount)));
    m_coreCloud->container()->accountStatus(
        [cloud = m_coreCloud, request, answer](cloud::AccountStatus status,
                                               std::optional<cloud::CloudError> statusError) {
            if (const auto message = ext::accountFailureMessage(status, statusError))
                return answer(failure(kCodeFailure, ext::failureReason(*message)));
            if (request.identifier.empty())
                return answer(failure(kCodeFailure, std::string(kNoSuchArticle)));
            // The article may lie on a page that is whole: the answer still says the store is damaged.
            if (const auto damage = cloud->storeDamage())
                return answer(failure(kCodeFailure, storeFailureReason(*damage)));
            auto operation = std::make_shared<cloud::FetchRecordsOperation>(
                std::vector{cloud::RecordId{request.identifier, cloud->zone()}});
            operation->desiredKeys = std::vector<std::string>{"fullHtmlContent", "htmlContent"};
            auto deadline = OperationDeadline::arm(operation, [answer, container = cloud->container()] {
                answer(failure(kCodeFailure, storeFailureReason(ext::timeoutError(*container))));
            });
            operation->onCompleted = [request, answer, deadline](std::map<cloud::RecordId, cloud::Record> records,
                                                                 std::optional<cloud::CloudError> error) {
                if (!deadline->claim())
                    return;
                // A record that is not there is an answer; a fetch that could not ask is a failure.
                const bool onlyMissing =
                    error && error->is(cloud::CloudErrorCode::partialFailure) &&
                    std::all_of(error->partialErrors.begin(), error->partialErrors.end(), [](const auto& recordError) {
                        return recordError.code == static_cast<int>(cloud::CloudErrorCode::unknownItem);
                    });
                if (error && !onlyMissing)
                    return answer(failure(kCodeFailure, storeFailureReason(*error)));
                const auto found = records.begin();
                if (found == records.end())
                    return answer(failure(kCodeFailure, std::string(kNoSuchArticle)));
                answer(contentResponse(request, withPlainImageAddresses(readLaterContent(found->second))));
            };
            cloud->database()->add(std::move(operation));
        });
}

void GetReadLaterContentIntentHandler::handle(const Invocation& invocation, Completion completion) {
    const auto items = readLaterItemsNamed(invocation.arguments);
    if (!items)
        return completion(fail(Error{.message = std::string(kUsage)}));
    // Without an id there is nothing to ask the store: the command line is wrong, not the store.
    if (items->empty())
        return completion(fail(Error{.message = std::string(kUsage), .detail = "no article given"}));
    auto resolutions = resolveItem(*items);
    handleGetReadLaterContent(*items, [resolutions = std::move(resolutions), completion](Response response) {
        response.payload["resolution"] = {{"item", jsonList(resolutions)}};
        completion(std::move(response));
    });
}

std::string readLaterContent(const cloud::Record& record) {
    for (const auto* key : {"fullHtmlContent", "htmlContent"}) {
        const auto html = record.string(key);
        // The prefix is tested on the text as stored, so blanks before the placeholder make it content.
        if (html && !platform::TextScanner::trimmingWhitespace(*html).empty() &&
            !html->starts_with("<tarvel-read-later"))
            return *html;
    }
    return {};
}

std::string withPlainImageAddresses(std::string html) {
    replaceAll(html, "tarvel-http://", "http://");
    replaceAll(html, "tarvel-https://", "https://");
    return html;
}

} // namespace tarvel::intents
