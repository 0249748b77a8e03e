#include "extensions/intents/ReadLaterIntentHandler.h"

#include <utility>

#include "extensions/readlater/ReadLaterMessages.h"
#include "platform/dispatch/MainQueue.h"

namespace tarvel::intents {

namespace {

constexpr std::string_view kUsage = "usage: tarvel-intents save URL... | save -";

std::string_view trimmed(std::string_view line) {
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
    for (const auto& url : urls)
        resolutions.push_back({ResolutionResult::success, nlohmann::ordered_json(url)});
    return resolutions;
}

void ReadLaterIntentHandler::handleReadLater(const std::vector<std::string>& urls,
                                             std::function<void(Response)> completion) {
    if (urls.empty())
        return completion(Response{kCodeNoURLs});
    m_readLater = ext::ReadLaterWriter::create(nullptr, m_makeCloud);
    m_readLater->setHandler([completion = std::move(completion)](bool success, std::optional<std::string> message) {
        int code = kCodeFailure;
        if (success)
            code = kCodeSuccess;
        else if (message == ext::kNoInternet)
            code = kCodeNoInternetConnection;
        else if (message == ext::kNoValidURL)
            code = kCodeNoURLs; // links were given, but none the list can hold
        platform::MainQueue::async([completion, code] { completion(Response{code}); });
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
            if (!read)
                return completion(fail(read.error()));
            urls.insert(urls.end(), std::make_move_iterator(read->begin()), std::make_move_iterator(read->end()));
        } else if (argument.starts_with("-")) {
            return completion(fail(Error{.message = std::string(kUsage)}));
        } else {
            urls.push_back(argument);
        }
    }
    auto resolutions = resolveUrls(urls);
    handleReadLater(urls, [resolutions = std::move(resolutions), completion](Response response) {
        response.payload["resolution"] = {{"urls", jsonList(resolutions)}};
        completion(std::move(response));
    });
}

Result<std::vector<std::string>> ReadLaterIntentHandler::readLinks(std::istream& input) {
    std::string text(kMaximumInputBytes + 1, '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (text.size() > kMaximumInputBytes)
        return fail(Error{.message = "The links on standard input are more than 64 KiB."});
    std::vector<std::string> links;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = trimmed(rest.substr(0, end));
        if (!line.empty())
            links.emplace_back(line);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return links;
}

} // namespace tarvel::intents
