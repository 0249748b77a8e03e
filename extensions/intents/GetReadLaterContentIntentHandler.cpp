#include "extensions/intents/GetReadLaterContentIntentHandler.h"

#include <algorithm>
#include <utility>

#include "extensions/intents/OperationDeadline.h"
#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/text/TextScanner.h"

namespace tarvel::intents {

namespace {

constexpr std::string_view kUsage = "usage: tarvel-intents content ID...";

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
    : m_coreCloud(makeCloud ? makeCloud() : ext::CloudLater::create()) {
}

std::vector<Resolution> GetReadLaterContentIntentHandler::resolveItem(const std::vector<ReadLaterItem>& items) {
    return resolveReadLaterItems(items);
}

void GetReadLaterContentIntentHandler::handleGetReadLaterContent(const std::vector<ReadLaterItem>& items,
                                                                 std::function<void(Response)> completion) {
    if (items.empty())
        return completion(Response{kCodeFailure});
    const ReadLaterItem request = items.front();
    auto answer = [completion = std::move(completion)](Response response) {
        platform::MainQueue::async([completion, response = std::move(response)] { completion(response); });
    };
    m_coreCloud->container()->accountStatus(
        [cloud = m_coreCloud, request, answer](cloud::AccountStatus status, std::optional<cloud::CloudError>) {
            if (status != cloud::AccountStatus::available)
                return answer(Response{kCodeFailure});
            if (request.identifier.empty())
                return answer(contentResponse(request, ""));
            auto operation = std::make_shared<cloud::FetchRecordsOperation>(
                std::vector{cloud::RecordId{request.identifier, cloud->zone()}});
            operation->desiredKeys = std::vector<std::string>{"fullHtmlContent", "htmlContent"};
            auto deadline = OperationDeadline::arm(operation, [answer] { answer(Response{kCodeFailure}); });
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
                    return answer(Response{kCodeFailure});
                const auto found = records.begin();
                answer(contentResponse(request, found == records.end()
                                                    ? std::string()
                                                    : withPlainImageAddresses(readLaterContent(found->second))));
            };
            cloud->database()->add(std::move(operation));
        });
}

void GetReadLaterContentIntentHandler::handle(const Invocation& invocation, Completion completion) {
    const auto items = readLaterItemsNamed(invocation.arguments);
    if (!items)
        return completion(fail(Error{.message = std::string(kUsage)}));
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
