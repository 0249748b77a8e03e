#include "extensions/intents/GetReadLaterIntentHandler.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <set>
#include <string_view>
#include <utility>

#include <glib.h>

#include "extensions/intents/OperationDeadline.h"
#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/ReadLaterMessages.h"
#include "extensions/readlater/ReadLaterWriter_Report.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/QueryOperation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/http/URL.h"
#include "platform/text/MD5.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"

namespace tarvel::intents {

using cloud::Predicate;
using ItemState = GetReadLaterIntent::ItemState;

namespace {

constexpr std::string_view kGetUsage =
    "usage: tarvel-intents list [--state unread|starred|archived|all] [--search WORDS] [--host SITE] [--tag TAG]\n"
    "                           [--max-items N]";
constexpr std::string_view kBlanks = " \t\n\r\v\f";
// The page an unlimited list asks for: every page of a sorted query reads the zone's matching records again, so
// fewer, larger pages cost far less than the store's default of 100.
constexpr std::size_t kUnlimitedPageSize = 1000;

bool isStopWord(std::string_view word) {
    static const std::set<std::string_view> words = {
        "a",   "an",    "and",  "are",   "as",    "at",   "be",   "but", "by",  "for",  "if",
        "in",  "into",  "is",   "it",    "no",    "not",  "of",   "on",  "or",  "such", "that",
        "the", "their", "then", "there", "these", "they", "this", "to",  "was", "will", "with"};
    return words.contains(word);
}

std::string_view trimmed(std::string_view text) {
    return platform::TextScanner::trimmingWhitespace(text);
}

std::string lowerCased(std::string_view text) {
    char* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result = lowered ? lowered : "";
    g_free(lowered);
    return result;
}

std::optional<ItemState> stateNamed(std::string_view name) {
    if (name == "all")
        return ItemState::all;
    if (name == "unread")
        return ItemState::unread;
    if (name == "starred")
        return ItemState::starred;
    if (name == "archived")
        return ItemState::archived;
    return std::nullopt;
}

} // namespace

// One query under way: the account check, then page after page, each bounded by its deadline, until the end, the
// limit or a failure; it answers once, on main. Thread: the cloud worker, the clock's thread for a time-out.
class ReadLaterQuery final : public std::enable_shared_from_this<ReadLaterQuery> {
public:
    ReadLaterQuery(std::shared_ptr<ext::CloudLater> cloud, cloud::Query query, std::optional<std::size_t> limit,
                   std::function<void(Response)> completion)
        : m_cloud(std::move(cloud)), m_query(std::move(query)), m_limit(limit), m_completion(std::move(completion)) {}

    void start() {
        // Asking a home without records would make an empty store there: a list only reads.
        if (m_cloud->storeMissing())
            return answer(failure(kCodeFailure, ext::failureReason(ext::kNoReadLaterAccount)));
        m_cloud->container()->accountStatus(
            [self = shared_from_this()](cloud::AccountStatus status, std::optional<cloud::CloudError> error) {
                if (status == cloud::AccountStatus::available) {
                    // A damaged file may still answer from its whole pages: no list stands for a damaged store.
                    if (const auto damage = self->m_cloud->storeDamage())
                        return self->answer(failure(kCodeFailure, storeFailureReason(*damage)));
                    return self->runPage(std::nullopt);
                }
                const auto message = ext::accountFailureMessage(status, error);
                self->answer(failure(message == ext::kNoInternet ? GetReadLaterIntentHandler::kCodeNoInternetConnection
                                                                 : kCodeFailure,
                                     ext::failureReason(message.value_or(ext::kUnableToSave))));
            });
    }

private:
    static Response failedResponse(const cloud::CloudError& error) {
        if (ext::isNoInternetConnection(error))
            return failure(GetReadLaterIntentHandler::kCodeNoInternetConnection, ext::failureReason(ext::kNoInternet));
        return failure(kCodeFailure, storeFailureReason(error));
    }

    void runPage(std::optional<cloud::QueryCursor> cursor) {
        auto operation = cursor ? std::make_shared<cloud::QueryOperation>(std::move(*cursor))
                                : std::make_shared<cloud::QueryOperation>(m_cloud->zone(), m_query);
        // A limited list asks its first page for the limit and the rest for the store's default page.
        if (!m_limit)
            operation->resultsLimit = kUnlimitedPageSize;
        auto deadline = OperationDeadline::arm(operation, [self = shared_from_this()] {
            self->answer(failedResponse(ext::timeoutError(*self->m_cloud->container())));
        });
        // The record callbacks of one page run before its completion, one after another: the list needs no lock.
        operation->onRecordFetched = [self = shared_from_this()](const cloud::Record& record) {
            if (auto item = readLaterItem(record))
                self->m_items.push_back(std::move(*item));
        };
        operation->onCompleted = [self = shared_from_this(), deadline](std::optional<cloud::QueryCursor> next,
                                                                       std::optional<cloud::CloudError> error) {
            if (!deadline->claim())
                return;
            if (error && !error->is(cloud::CloudErrorCode::operationCancelled))
                return self->answer(failedResponse(*error));
            // The limit ends the paging, not the list: a page is taken whole.
            const bool full = self->m_limit && self->m_items.size() >= *self->m_limit;
            if (!error && !full && next)
                return self->runPage(std::move(next));
            Response response{kCodeSuccess};
            response.payload["items"] = jsonList(self->m_items);
            self->answer(std::move(response));
        };
        m_cloud->database()->add(std::move(operation));
    }

    void answer(Response response) {
        if (m_answered.exchange(true))
            return;
        platform::MainQueue::async([completion = std::move(m_completion), response = std::move(response)]() mutable {
            completion(std::move(response));
        });
    }

    const std::shared_ptr<ext::CloudLater> m_cloud;
    const cloud::Query m_query;
    const std::optional<std::size_t> m_limit;
    std::function<void(Response)> m_completion; // taken by the one answer
    std::vector<ReadLaterItem> m_items;         // the cloud worker's
    std::atomic<bool> m_answered = false;
};

GetReadLaterIntentHandler::GetReadLaterIntentHandler(ext::ReadLaterWriter::CloudMaker makeCloud)
    : m_coreCloud(makeCloud ? makeCloud() : ext::CloudLater::createForReading()) {
}

GetReadLaterIntentHandler::~GetReadLaterIntentHandler() = default;

std::vector<std::pair<std::string, Resolution>> GetReadLaterIntentHandler::resolve(const GetReadLaterIntent& intent) {
    auto text = [](const std::optional<std::string>& value) {
        return value ? Resolution{ResolutionResult::success, nlohmann::ordered_json(*value)}
                     : Resolution{ResolutionResult::notRequired};
    };
    return {
        {"state", {ResolutionResult::success, static_cast<int>(intent.state.value_or(ItemState::none))}},
        {"limit", {ResolutionResult::success, intent.limit.value_or(false)}},
        {"maxItems", {ResolutionResult::success, intent.maxItems.value_or(1)}},
        {"search", text(intent.search)},
        {"host", text(intent.host)},
        {"tag", text(intent.tag)},
    };
}

Predicate GetReadLaterIntentHandler::predicate(const GetReadLaterIntent& intent) {
    std::vector<Predicate> parts;
    switch (intent.state.value_or(ItemState::none)) {
    case ItemState::unread:
        parts.push_back(Predicate::compare("unread", Predicate::Comparison::equal, std::int64_t{1}));
        break;
    case ItemState::starred:
        parts.push_back(Predicate::compare("starred", Predicate::Comparison::equal, std::int64_t{1}));
        break;
    case ItemState::archived:
        parts.push_back(Predicate::compare("unread", Predicate::Comparison::notEqual, std::int64_t{1}));
        parts.push_back(Predicate::compare("starred", Predicate::Comparison::notEqual, std::int64_t{1}));
        break;
    case ItemState::none:
    case ItemState::all:
        break;
    }
    if (intent.search && !trimmed(*intent.search).empty()) {
        std::string_view rest = *intent.search;
        while (!rest.empty()) {
            const auto end = rest.find_first_of(kBlanks);
            const auto word = rest.substr(0, end);
            // Stop words compare exactly: "The" is searched for, "the" is not.
            if (!word.empty() && !isStopWord(word))
                parts.push_back(Predicate::contains(word));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    if (intent.host) {
        const std::string lowered = lowerCased(*intent.host);
        // The blanks are tested, not dropped: a host given with blanks names no site.
        if (!trimmed(lowered).empty())
            parts.push_back(
                Predicate::compare("stream", Predicate::Comparison::equal,
                                   std::string(ext::kReadLaterZone) + "/Feed/" + md5(removingSchemeAndWWW(lowered))));
    }
    if (intent.tag)
        if (const auto tag = trimmed(*intent.tag); !tag.empty())
            parts.push_back(Predicate::inList(std::string(tag), "tags"));
    if (parts.empty())
        return Predicate::always();
    if (parts.size() == 1)
        return parts.front();
    return Predicate::allOf(std::move(parts));
}

void GetReadLaterIntentHandler::handleGetReadLater(const GetReadLaterIntent& intent,
                                                   std::function<void(Response)> completion) {
    const bool limited = intent.limit.value_or(false) && intent.maxItems;
    cloud::Query query{.recordType = "RLItem",
                       .predicate = predicate(intent),
                       .sort = cloud::SortDescriptor{"publishedDate", false},
                       .resultsLimit = limited ? *intent.maxItems : 0,
                       .desiredKeys = std::vector<std::string>{"link", "unread", "starred", "title", "fullTitle"}};
    m_query = std::make_shared<ReadLaterQuery>(m_coreCloud, std::move(query), limited ? intent.maxItems : std::nullopt,
                                               std::move(completion));
    m_query->start();
}

void GetReadLaterIntentHandler::handle(const Invocation& invocation, Completion completion) {
    GetReadLaterIntent intent;
    const auto& words = invocation.arguments;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        const bool hasValue = i + 1 < words.size();
        if (option == "--limit") {
            intent.limit = true;
            continue;
        }
        if (!hasValue)
            return completion(fail(Error{.message = std::string(kGetUsage), .detail = option + " takes a value"}));
        const std::string& value = words[++i];
        if (option == "--state" && stateNamed(value)) {
            intent.state = stateNamed(value);
        } else if (option == "--search") {
            intent.search = value;
        } else if (option == "--host") {
            intent.host = value;
        } else if (option == "--tag") {
            intent.tag = value;
        } else if (option == "--max-items") {
            std::size_t count = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (error != std::errc() || end != value.data() + value.size())
                return completion(
                    fail(Error{.message = std::string(kGetUsage), .detail = "--max-items takes a number: " + value}));
            intent.maxItems = count;
            intent.limit = true; // a cap given is a cap meant
        } else {
            return completion(
                fail(Error{.message = std::string(kGetUsage),
                           .detail = option == "--state" ? "no such state: " + value : "unknown option " + option}));
        }
    }
    nlohmann::ordered_json resolution = nlohmann::ordered_json::object();
    for (const auto& [name, result] : resolve(intent))
        resolution[name] = result.toJSON();
    handleGetReadLater(intent, [resolution = std::move(resolution), completion](Response response) {
        response.payload["resolution"] = resolution;
        completion(std::move(response));
    });
}

std::optional<ReadLaterItem> readLaterItem(const cloud::Record& record) {
    const auto link = record.string("link");
    const auto url = link ? platform::URL::make(*link) : std::nullopt;
    if (!url)
        return std::nullopt;
    std::string display = removingSchemeAndWWW(*link);
    for (const auto* key : {"title", "fullTitle"}) // the downloaded page's title wins
        if (const auto title = record.string(key); title && !trimmed(*title).empty())
            display = std::string(trimmed(*title));
    ReadLaterItem item;
    item.identifier = record.id().name;
    item.displayString = display;
    item.title = display;
    item.url = url->absoluteString();
    item.unread = record.integer("unread") == 1;
    item.starred = record.integer("starred") == 1;
    item.archived = !*item.unread && !*item.starred;
    return item;
}

} // namespace tarvel::intents
