#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/intents/Handler.h"
#include "extensions/intents/ReadLaterItem.h"
#include "extensions/readlater/ReadLaterWriter.h"
#include "platform/cloud/Query.h"

namespace tarvel::cloud {
class Record;
}

namespace tarvel::intents {

class ReadLaterQuery;

// What "list" was asked: each filter only when given.
struct GetReadLaterIntent {
    enum class ItemState { none = 0, all = 1, unread = 2, starred = 3, archived = 4 };

    std::optional<ItemState> state;
    std::optional<bool> limit;
    std::optional<std::size_t> maxItems; // applies only with limit
    std::optional<std::string> search;   // every word must be in the article
    std::optional<std::string> host;     // the site the articles were saved from
    std::optional<std::string> tag;
};

// "list": the saved articles that match every filter given, newest first, page after page until the end or the
// limit, each as a ReadLaterItem. Answers 4 with "items", 100 without a network, 5 for no account or any other
// failure. The account is checked first, and every operation is bounded by CloudLater::kTimeout. Thread: main; the
// answer comes on main.
class GetReadLaterIntentHandler final : public Handler {
public:
    static constexpr int kCodeNoInternetConnection = 100;

    // Tests hand over a record writer maker over a container they prepared.
    explicit GetReadLaterIntentHandler(ext::ReadLaterWriter::CloudMaker makeCloud = nullptr);
    ~GetReadLaterIntentHandler() override;

    // One result per parameter, in the intent's order.
    static std::vector<std::pair<std::string, Resolution>> resolve(const GetReadLaterIntent& intent);
    // The filters joined with AND: the state, one token search per word that is not a stop word, the site's stream,
    // the tag.
    static cloud::Predicate predicate(const GetReadLaterIntent& intent);
    void handleGetReadLater(const GetReadLaterIntent& intent, std::function<void(Response)> completion);

    void handle(const Invocation& invocation, Completion completion) override;

private:
    const std::shared_ptr<ext::CloudLater> m_coreCloud;
    std::shared_ptr<ReadLaterQuery> m_query;
};

// The item a fetched RLItem stands for, none without a link that is a URL: titled by its downloaded title, else its
// own, else its link without scheme and "www.".
std::optional<ReadLaterItem> readLaterItem(const cloud::Record& record);

} // namespace tarvel::intents
