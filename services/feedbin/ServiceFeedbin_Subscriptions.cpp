/*
 * Changes an account's subscriptions and folders at the service first and brings the local store
 * into line afterwards. A call sends its request through write, judges the answer by its exact
 * status and, where rows must change, queues a block on the Store::IO writer that reports through
 * the completion. Ids kept in the rows link the calls: subscribe, addFolder and addFeed put them
 * there, while unsubscribe, renameStream and removeFeed need them to build their paths. Callbacks
 * that touch the store hold the connector weakly.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/ServiceFeedbin_Subscription.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;

constexpr std::string_view kSubscriptionIdKey = "id";
constexpr std::string_view kTaggingsKey = "taggings";

int statusOf(const Read::Outcome& outcome) {
    return outcome.response ? outcome.response->statusCode : 0;
}

// The outcome's error, or the stand-in for none.
Error handedOnError(const Read::Outcome& outcome) {
    return outcome.error.value_or(silentFailure());
}

// A created or existing record: 201, or 302 for one the account had already, with its body.
template <typename Record> Result<Record> createdRecord(const Read::Outcome& outcome) {
    const int status = statusOf(outcome);
    // Both are needed: a right status without a body leaves nothing to decode, and a body under
    // another status, say 422, is not the record asked for.
    if (!outcome.data || (status != 201 && status != 302))
        return fail(handedOnError(outcome));
    return services::decodeBody(*outcome.data, &Record::from_json);
}

// The row of one of the account's streams, on the calling thread's connection.
std::shared_ptr<Stream> streamRow(Database& database, const std::string& userId, std::string_view type,
                                  std::string_view extId) {
    // Rows are keyed by account, type and external id together, so the account is looked up first;
    // without it there is no key to build and the answer is null.
    auto user = database.object<User>(userId);
    return user ? database.object<Stream>(Streamable::identifier(user->id(), type, extId)) : nullptr;
}

// The subscription id a feed's row keeps, as the service's paths take it.
std::optional<std::int64_t> subscriptionId(const std::string& userId, std::string_view feedExtId) {
    auto row = streamRow(*Store::realm(), userId, "Feed", feedExtId);
    auto text = row ? row->dataValue(kSubscriptionIdKey) : std::nullopt;
    // The row keeps the id as text, and only text that entryId reads as an integer goes on into a
    // request path. A missing row, a missing value and an unreadable one all end as nullopt.
    return text ? ServiceFeedbin::entryId(*text) : std::nullopt;
}

} // namespace

// Two stages: the POST creates the subscription at the service, then a writer block stores its
// record as a feed row and reports from there. If the connector or the account is gone in between,
// the caller gets a failure although the service holds the subscription.
void ServiceFeedbin::subscribe(Reader::FeedLink feed, std::vector<std::string> folders,
                               std::optional<std::string> newFolder, Completion completion) {
    auto weak = std::weak_ptr<ServiceFeedbin>(std::static_pointer_cast<ServiceFeedbin>(shared_from_this()));
    write("subscriptions.json", "POST", subscribeBody(feed.href),
          [weak, folders = std::move(folders), newFolder = std::move(newFolder),
           completion = std::move(completion)](Read::Outcome outcome) mutable {
              auto subscription = createdRecord<Subscription>(outcome);
              if (!subscription) {
                  completion(fail(subscription.error()));
                  return;
              }
              Store::IO::writer()->perform(true, [weak, record = std::move(*subscription), folders = std::move(folders),
                                                  newFolder = std::move(newFolder),
                                                  completion = std::move(completion)](Database& database) {
                  auto self = weak.lock();
                  auto user = self ? database.object<User>(self->userid()) : nullptr;
                  auto stored = user ? storeSubscriptionRecord(record, user, database) : nullptr;
                  if (!stored) {
                      completion(fail(silentFailure()));
                      return;
                  }
                  // The folders follow on the writer after this commit; the subscriber does not wait for them.
                  if (newFolder || !folders.empty())
                      self->editSubscription(stored->id(), std::nullopt, newFolder, folders, {});
                  completion({});
              });
          });
}

void ServiceFeedbin::unsubscribe(std::string extId, Completion completion) {
    // The lookup runs on the calling thread, and without a stored id the completion is called at
    // once, before this method returns. No local row is touched here, even on a 204; a feed
    // missing from the next list a sync reads is picked out by storeLists.
    const auto id = subscriptionId(userid(), extId);
    if (!id) {
        completion(fail(silentFailure()));
        return;
    }
    write("subscriptions/" + std::to_string(*id) + ".json", "DELETE", nlohmann::json::object(),
          [completion = std::move(completion)](Read::Outcome outcome) {
              completion(statusOf(outcome) == 204 ? Result<>() : fail(handedOnError(outcome)));
          });
}

void ServiceFeedbin::renameStream(std::string extId, std::string title, Completion completion) {
    const auto id = subscriptionId(userid(), extId);
    if (!id) {
        completion(fail(silentFailure()));
        return;
    }
    write("subscriptions/" + std::to_string(*id) + ".json", "PATCH", renameBody(title),
          [completion = std::move(completion)](Read::Outcome outcome) {
              completion(statusOf(outcome) == 200 ? Result<>() : fail(handedOnError(outcome)));
          });
}

// A folder comes into being with a tagging, so this posts one for the feed under the title and
// makes the folder row from the answer. The completion receives that row's external id.
void ServiceFeedbin::addFolder(std::string title, std::string feedExtId,
                               std::function<void(Result<std::string> folderExtId)> completion) {
    auto weak = std::weak_ptr<ServiceFeedbin>(std::static_pointer_cast<ServiceFeedbin>(shared_from_this()));
    write("taggings.json", "POST", taggingBody(feedExtId, title),
          [weak, completion = std::move(completion)](Read::Outcome outcome) {
              auto tagging = createdRecord<Tagging>(outcome);
              if (!tagging) {
                  completion(fail(silentFailure())); // a folder addition reports no error of its own
                  return;
              }
              Store::IO::writer()->perform(true, [weak, record = std::move(*tagging), completion](Database& database) {
                  auto self = weak.lock();
                  auto user = self ? database.object<User>(self->userid()) : nullptr;
                  if (!user) {
                      completion(fail(silentFailure()));
                      return;
                  }
                  // No members yet: the feed shows in the folder once a sync has read the taggings.
                  auto folder = upsertFolder(record, {}, user, database, [&record](bool, Stream& stream, Folder&) {
                      // Feed id to tagging id, both as text: tagging 345 of feed 12 is kept as
                      // "12" to "345", and removeFeed later looks up 12 to delete
                      // taggings/345.json.
                      stream.setDictionaryEntry(std::to_string(record.feed_id), std::to_string(record.id),
                                                kTaggingsKey);
                  });
                  if (!folder) {
                      completion(fail(silentFailure()));
                      return;
                  }
                  completion(folder->extId());
              });
          });
}

// Posts the same kind of tagging as addFolder, with the folder's external id in the place of the
// title. Locally it records just the tagging id.
void ServiceFeedbin::addFeed(std::string feedExtId, std::string folderExtId, Completion completion) {
    auto weak = std::weak_ptr<ServiceFeedbin>(std::static_pointer_cast<ServiceFeedbin>(shared_from_this()));
    write("taggings.json", "POST", taggingBody(feedExtId, folderExtId),
          [weak, folderExtId, completion = std::move(completion)](Read::Outcome outcome) {
              auto tagging = createdRecord<Tagging>(outcome);
              if (!tagging) {
                  completion(fail(silentFailure()));
                  return;
              }
              Store::IO::writer()->perform(
                  true, [weak, record = std::move(*tagging), folderExtId, completion](Database& database) {
                      auto self = weak.lock();
                      // Unlike addFolder, this creates no folder: the row must be there already,
                      // or the call ends in a failure after the service has taken the tagging.
                      auto folderRow = self ? streamRow(database, self->userid(), "Folder", folderExtId) : nullptr;
                      if (!folderRow) {
                          completion(fail(silentFailure()));
                          return;
                      }
                      folderRow->setDictionaryEntry(std::to_string(record.feed_id), std::to_string(record.id),
                                                    kTaggingsKey);
                      completion({});
                  });
          });
}

void ServiceFeedbin::removeFeed(std::string feedExtId, std::string folderExtId, Completion completion) {
    auto realm = Store::realm();
    auto feedRow = streamRow(*realm, userid(), "Feed", feedExtId);
    auto folderRow = feedRow ? streamRow(*realm, userid(), "Folder", folderExtId) : nullptr;
    // The chain stops at the first missing row, so feedRow is not null wherever taggings has a
    // value and can be dereferenced below.
    const auto taggings = folderRow ? folderRow->stringDictionary(kTaggingsKey) : std::nullopt;
    std::optional<std::int64_t> taggingId;
    if (taggings)
        if (auto found = taggings->find(feedRow->extId()); found != taggings->end())
            taggingId = entryId(found->second);
    if (!taggingId) {
        completion(fail(silentFailure()));
        return;
    }
    auto weak = std::weak_ptr<ServiceFeedbin>(std::static_pointer_cast<ServiceFeedbin>(shared_from_this()));
    write("taggings/" + std::to_string(*taggingId) + ".json", "DELETE", nlohmann::json::object(),
          [weak, feedExtId, folderExtId, completion = std::move(completion)](Read::Outcome outcome) {
              // The entry is kept on failure, so the tagging id stays available for another try.
              if (statusOf(outcome) != 204) {
                  completion(fail(handedOnError(outcome)));
                  return;
              }
              Store::IO::writer()->perform(true, [weak, feedExtId, folderExtId, completion](Database& database) {
                  auto self = weak.lock();
                  // The row found before the request belongs to the calling thread's connection,
                  // so it is looked up anew on the writer's.
                  auto row = self ? streamRow(database, self->userid(), "Folder", folderExtId) : nullptr;
                  if (!row) {
                      completion(fail(silentFailure()));
                      return;
                  }
                  row->setDictionaryEntry(feedExtId, std::nullopt, kTaggingsKey);
                  completion({});
              });
          });
}

} // namespace tarvel
