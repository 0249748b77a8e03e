#include "sync/Read.h"

#include <algorithm>
#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace tarvel {

namespace {

using platform::HTTPURLResponse;
using platform::URLRequest;
using platform::URLSession;

// Fills in the caller's headers and refuses what must not go out; false: answer with an empty outcome.
bool prepare(URLRequest& request, const std::optional<Read::Headers>& headers) {
    request.handlesCookies = false;
    if (headers)
        for (const auto& [name, value] : *headers)
            request.setValue(value, name);
    return request.isSendable();
}

bool holdsImage(std::string_view data) {
    using namespace std::string_view_literals;
    if (data.starts_with("\x89PNG\r\n\x1a\n"sv) || data.starts_with("\xff\xd8\xff"sv) || data.starts_with("GIF87a"sv) ||
        data.starts_with("GIF89a"sv) || data.starts_with("BM"sv) || data.starts_with("\0\0\1\0"sv) ||
        data.starts_with("II*\0"sv) || data.starts_with("MM\0*"sv))
        return true;
    if (data.starts_with("RIFF"sv) && data.size() >= 12 && data.substr(8, 4) == "WEBP")
        return true;
    const auto head = data.substr(0, 1024);
    const auto first = head.find_first_not_of(" \t\r\n");
    return first != head.npos && head[first] == '<' && head.find("<svg") != head.npos;
}

} // namespace

std::optional<platform::URL> Read::url(std::string_view address, const std::optional<Parameters>& parameters) {
    auto url = platform::URL::lenient(address);
    if (!url || !parameters || parameters->empty())
        return url;
    return url->replacingQuery(
        std::vector<std::pair<std::string, std::string>>(parameters->begin(), parameters->end()));
}

void Read::Get::operator()(std::optional<URLRequest> request, std::optional<Headers> headers,
                           Completion completion) const {
    if (!request || !prepare(*request, headers)) {
        completion(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    URLSession::shared().dataTask(std::move(*request), std::move(completion));
}

void Read::Get::json(std::optional<URLRequest> request, std::optional<Headers> headers,
                     JSONCompletion completion) const {
    (*this)(std::move(request), std::move(headers),
            [completion = std::move(completion)](std::optional<std::string> data,
                                                 std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                if (data) {
                    auto value = nlohmann::json::parse(*data, nullptr, false);
                    if (!value.is_discarded()) {
                        completion(std::move(value), std::move(data), std::move(response), std::move(error));
                        return;
                    }
                }
                completion(std::nullopt, std::nullopt, std::move(response), std::move(error));
            });
}

void Read::Get::image(std::optional<URLRequest> request, std::optional<Headers> headers,
                      ImageCompletion completion) const {
    (*this)(std::move(request), std::move(headers),
            [completion = std::move(completion)](std::optional<std::string> data,
                                                 std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                std::optional<std::string> image;
                if (data && holdsImage(*data))
                    image = std::move(data);
                completion(std::move(image), std::move(response), std::move(error));
            });
}

void Read::Get::imageAfterCheck(const Outcome& check, std::optional<URLRequest> request,
                                ImageCompletion completion) const {
    const int status = check.response ? check.response->statusCode : 0;
    if (status == 200 || status == 405) // 405: the server refuses "HEAD", not the image
        image(std::move(request), std::nullopt, std::move(completion));
    else
        completion(std::nullopt, check.response, check.error);
}

void Read::Get::bounded(std::optional<URLRequest> request, Completion completion) const {
    if (request) {
        request->maximumDuration =
            std::min<std::chrono::milliseconds>(request->maximumDuration.value_or(kWaitDurationCap), kWaitDurationCap);
        request->maximumBodySize = std::min(request->maximumBodySize, kWaitBodySizeCap);
    }
    (*this)(std::move(request), std::nullopt, std::move(completion));
}

Read::Outcome Read::Get::wait(std::optional<URLRequest> request) const {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto outcome = promise->get_future();
    bounded(std::move(request), [promise](std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                                          std::optional<Error> error) {
        promise->set_value(Outcome{std::move(data), std::move(response), std::move(error)});
    });
    return outcome.get();
}

Read::Outcome Read::Get::data(std::optional<platform::URL> url) const {
    if (!url)
        return {};
    return wait(URLRequest(std::move(*url)));
}

void Read::Get::streaming(std::optional<URLRequest> request, std::optional<Headers> headers, HeadHandler headHandler,
                          Completion completion) const {
    if (!request || !prepare(*request, headers)) {
        completion(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    auto& session = URLSession::reader();
    const auto task = session.delegateTask(std::move(*request));
    URLSession::Reader::Delegate::shared()->handlers[task] =
        std::make_shared<URLSession::Reader::Handler>(std::move(headHandler), std::move(completion));
    session.resume(task);
}

std::optional<platform::HeaderFields> conditionalGETHeaders(const std::optional<platform::HTTPURLResponse>& response) {
    if (!response)
        return std::nullopt;
    platform::HeaderFields headers;
    if (auto tag = response->value("ETag"))
        headers["If-None-Match"] = *tag;
    if (auto modified = response->value("Last-Modified"))
        headers["If-Modified-Since"] = *modified;
    if (headers.empty())
        return std::nullopt;
    return headers;
}

} // namespace tarvel
