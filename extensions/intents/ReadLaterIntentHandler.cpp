#include "extensions/intents/ReadLaterIntentHandler.h"

#include <unordered_set>
#include <utility>

#include "extensions/readlater/LinkRecords.h"
#include "extensions/readlater/ReadLaterMessages.h"
#include "platform/dispatch/MainQueue.h"

namespace tarvel::intents {

namespace {

constexpr std::string_view kSaveUsage = "usage: tarvel-intents save URL... | save -";

std::string_view trimmedArgument(std::string_view line) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

} // namespace

ReadLaterIntentHandler::ReadLaterIntentHandler(ext::ReadLaterWriter::CloudMaker makeCloud)
    : m_makeCloud(std::move(makeCloud)) {
}

std::vector<Resolution> ReadLaterIntentHandler::resolveUrls(const std::vector<std::string>& urls) {
    if (urls.empty())
        return {Resolution{ResolutionResult::notRequired}};
    std::vector<Resolution> resolutions;
    resolutions.reserve(urls.size());
    std::unordered_set<std::string> taken;
    for (const auto& url : urls) {
        const auto link = ext::normalizedLink(url);
        Resolution resolution{link ? ResolutionResult::success : ResolutionResult::unsupported,
                              nlohmann::ordered_json(
                                  url.size() > ext::ReadLaterWriter::kMaximumURLBytes ? url.substr(0, 64) + "…" : url)};
        if (!link) {
            resolution.outcome = ext::refusalText(link.error());
        } else if (!taken.insert(*link).second) {
            resolution.outcome = kAlreadySaved;
        } else {
            resolution.outcome = kSaved;
            if (*link != url)
                resolution.saved = *link;
        }
        resolutions.push_back(std::move(resolution));
    }
    return resolutions;
}

void ReadLaterIntentHandler::handleReadLater(const std::vector<std::string>& urls,
                                             std::function<void(Response)> completion) {
    if (urls.empty())
        return completion(failure(kCodeNoURLs, "no link given"));
    m_readLater = ext::ReadLaterWriter::create(nullptr, m_makeCloud);
    m_readLater->setHandler([completion = std::move(completion)](bool success, std::optional<std::string> message) {
        Response response{kCodeSuccess};
        if (!success) {
            response = failure(kCodeFailure, ext::failureReason(message.value_or(std::string(ext::kUnableToSave))));
            if (message == ext::kNoInternet)
                response.code = kCodeNoInternetConnection;
            else if (message == ext::kNoValidURL)
                response.code = kCodeNoURLs; // links were given, but none the list can hold
        }
        platform::MainQueue::async([completion, response = std::move(response)] { completion(response); });
    });
    m_readLater->save(urls);
}

void ReadLaterIntentHandler::handle(const Invocation& invocation, Completion completion) {
    std::vector<std::string> urls;
    for (const auto& argument : invocation.arguments) {
        if (argument == "-") {
            if (!invocation.input)
                continue;
            auto read = readLinks(*invocation.input);
            urls.insert(urls.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        } else if (argument.starts_with("-")) {
            return completion(fail(Error{.message = std::string(kSaveUsage), .detail = "unknown option " + argument}));
        } else {
            urls.push_back(argument);
        }
    }
    auto resolutions = resolveUrls(urls);
    handleReadLater(urls, [resolutions = std::move(resolutions), completion](Response response) mutable {
        // A save that failed kept none of them.
        if (response.code != kCodeSuccess)
            for (auto& resolution : resolutions)
                if (resolution.outcome == kSaved) {
                    resolution.outcome = kNotSaved;
                    resolution.saved.reset();
                }
        response.payload["resolution"] = {{"urls", jsonList(resolutions)}};
        completion(std::move(response));
    });
}

std::vector<std::string> ReadLaterIntentHandler::readLinks(std::istream& input) {
    constexpr std::size_t kKept = ext::ReadLaterWriter::kMaximumURLBytes + 1;
    std::vector<std::string> links;
    std::string line;
    char buffer[16 * 1024];
    auto take = [&] {
        if (const auto link = trimmedArgument(line); !link.empty())
            links.emplace_back(link);
        line.clear();
    };
    while (input.read(buffer, sizeof buffer) || input.gcount() > 0) {
        const std::string_view chunk(buffer, static_cast<std::size_t>(input.gcount()));
        std::size_t at = 0;
        while (at < chunk.size()) {
            const auto end = chunk.find('\n', at);
            const auto piece = chunk.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            // Blanks around a link are dropped later, so a line of blanks before its link is kept in full.
            const auto room = line.size() < kKept + kKept ? kKept + kKept - line.size() : 0;
            line.append(piece.substr(0, room));
            if (end == std::string_view::npos)
                break;
            take();
            at = end + 1;
        }
    }
    take();
    return links;
}

} // namespace tarvel::intents
