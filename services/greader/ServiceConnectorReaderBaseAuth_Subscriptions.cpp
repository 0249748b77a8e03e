// Subscribing, unsubscribing and subscription edits of a Reader API account.
#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/http/URL.h"
#include "platform/objectdb/Database.h"
#include "platform/text/TextScanner.h"
#include "services/greader/JSONMembers.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/SubscriptionList.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel::services::greader {

namespace {

using platform::Database;
using platform::HTTPURLResponse;

constexpr std::string_view kSubscriptionEditPath = "subscription/edit";

// The subscription the quick-add answer names, as the store keeps it.
class QuickAddFeed final : public ServiceConnectorFeed {
public:
    // Takes the subscription by value: the record is shared with a writer block that runs after
    // the answer it was built from is gone.
    explicit QuickAddFeed(Subscription subscription) : m_subscription(std::move(subscription)) {}
    std::string extId() const override { return m_subscription.id; }
    std::string title() const override { return m_subscription.title.value_or(""); }
    std::optional<std::string> link() const override { return m_subscription.htmlUrl; }
    std::optional<std::string> url() const override { return m_subscription.url; }

private:
    Subscription m_subscription;
};

// Lets a label that exists so far only as a name and an id pass through upsertFolder() like a
// folder the server listed. It owns its tagging, as the writer block has no list to refer to.
class LabelFolder final : public ServiceConnectorFolder {
public:
    explicit LabelFolder(Tagging tagging) : m_tagging(std::move(tagging)) {}
    std::string extId() const override { return m_tagging.id; }
    std::string title() const override { return m_tagging.title(); }

private:
    Tagging m_tagging;
};

// The writes of subscription/edit answer "OK" and nothing else when they took the change.
Result<> okAnswer(const std::optional<std::string>& data, const std::optional<HTTPURLResponse>& response,
                  const std::optional<Error>& error) {
    if (response && response->statusCode == 200 && data == "OK")
        return {};
    // A transport error is passed on as it is; an answer other than "OK" without one becomes the
    // silent failure.
    return fail(error.value_or(silentFailure()));
}

} // namespace

// All three keys are optional, so an answer with none of them decodes too. Whether the feed was
// added is for subscribe() to judge by streamId.
Result<ServiceConnectorReaderBaseAuth::QuickAdd>
ServiceConnectorReaderBaseAuth::QuickAdd::decode(std::string_view data) {
    auto document = parseAnswer(data);
    if (!document)
        return fail(document.error());
    if (auto object = JSONMembers::requireObject(*document, ""); !object)
        return fail(object.error());
    JSONMembers members(*document, "");
    QuickAdd answer{.streamId = members.optionalString("streamId"),
                    .streamName = members.optionalString("streamName"),
                    .error = members.optionalString("error")};
    if (members.fault())
        return fail(*members.fault());
    return answer;
}

// Runs in three steps: the server adds the feed, a first writer block stores it, and a second one
// files it through editSubscription(). The completion is called once, from the request's callback
// when the server's answer is a failure and from a writer block otherwise, so it must not count on
// main.
void ServiceConnectorReaderBaseAuth::subscribe(Reader::FeedLink feed, std::vector<std::string> folders,
                                               std::optional<std::string> newFolder,
                                               ServiceConnector::Completion completion) {
    // The address travels twice: escaped in the query, and in the form, which the form encoder escapes.
    const auto path =
        "subscription/quickadd?quickadd=" + platform::percentEncoded(feed.href, platform::isUnreservedCharacter);
    const Parameters parameters{{"quickadd", feed.href}};
    // The path and the form are complete before this call, because the closure moves feed away.
    request(path, parameters, std::nullopt, false,
            [weak = weak_from_this(), feed = std::move(feed), folders = std::move(folders),
             newFolder = std::move(newFolder), completion = std::move(completion)](
                std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                std::optional<Error> error) mutable {
                auto answer = successfulBody(data, response, error).and_then([](const std::string& body) {
                    return QuickAdd::decode(body);
                });
                if (!answer) {
                    completion(fail(answer.error()));
                    return;
                }
                // A decoded answer without a stream id means that nothing was added, even with
                // status 200.
                if (!answer->streamId) {
                    // The server's own reason ("Already subscribed!") tells the user more than ours would.
                    if (answer->error && !platform::TextScanner::trimmingWhitespace(*answer->error).empty())
                        completion(fail(Error{.domain = kQuickAddErrorDomain, .message = *answer->error}));
                    else
                        completion(fail(silentFailure()));
                    return;
                }
                // The id is put through the connector's feedId(), so that the stored feed carries
                // the form this account uses. If the connector is gone the raw id stands in, and
                // the writer block below then ends in a failure anyway.
                std::optional<std::string> id;
                if (auto connector = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock()))
                    id = connector->feedId(*answer->streamId);
                // The title the server chose goes first, then the one from the link the user
                // picked. The address is the one asked for, as the answer names none.
                auto record = std::make_shared<const QuickAddFeed>(Subscription{
                    .id = id.value_or(*answer->streamId),
                    .title = answer->streamName ? answer->streamName : std::optional<std::string>(feed.title),
                    .url = feed.href,
                    .htmlUrl = feed.link});
                Store::IO::writer()->perform(true, [weak, record, folders = std::move(folders),
                                                    newFolder = std::move(newFolder),
                                                    completion = std::move(completion)](Database& database) mutable {
                    // Looked up again on the writer: the connector or the account may have gone
                    // while the block waited its turn.
                    auto self = std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(weak.lock());
                    auto user = self ? database.object<User>(self->userid()) : nullptr;
                    // The true has the title written, where the sync passes false for a
                    // subscription that came without one.
                    auto stored = user ? storeSubscription(*record, true, user, database) : nullptr;
                    if (!stored) {
                        completion(fail(silentFailure()));
                        return;
                    }
                    // Filed once the feed is committed; a failed filing leaves it subscribed and unfiled.
                    Store::IO::writer()->perform(false, [weak, feedId = stored->id(), folders = std::move(folders),
                                                         newFolder = std::move(newFolder),
                                                         completion = std::move(completion)](Database&) mutable {
                        // The answer of this edit is not waited for: the completion reports
                        // success as soon as the request is handed over, and also when the
                        // connector is gone.
                        if (auto again = weak.lock())
                            again->editSubscription(feedId, std::nullopt, std::move(newFolder), std::move(folders), {});
                        completion({});
                    });
                });
            });
}

// Takes the server's id of the feed, where editSubscription() takes the store's. The stored feed
// is not touched here; the caller learns from the completion whether the server agreed.
void ServiceConnectorReaderBaseAuth::unsubscribe(std::string extId, ServiceConnector::Completion completion) {
    request(std::string(kSubscriptionEditPath), Parameters{{"ac", "unsubscribe"}, {"s", std::move(extId)}},
            std::nullopt, false,
            [completion = std::move(completion)](std::optional<std::string> data,
                                                 std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                completion(okAnswer(data, response, error));
            });
}

// Changes title and folders on the server first and in the store only after an "OK". There is no
// completion: a feed that is not stored, or a refused request, leaves everything as it was without
// a word to the caller.
void ServiceConnectorReaderBaseAuth::editSubscription(std::string feedId, std::optional<std::string> title,
                                                      std::optional<std::string> newFolder,
                                                      std::vector<std::string> addFolders,
                                                      std::vector<std::string> removeFolders) {
    // The calling thread's connection: main for the interface, the writer after a quick add.
    auto feed = Store::realm()->object<Feed>(feedId);
    if (!feed)
        return;
    std::optional<std::string> newLabel;
    if (newFolder) {
        // Added at the end on purpose: where only one folder is allowed, the last one named is
        // kept, so a new folder wins over the chosen ones.
        newLabel = labelId(*newFolder);
        addFolders.push_back(*newLabel);
    }
    if (!allowsMultipleFolders() && !addFolders.empty()) {
        // The server keeps one folder a feed, the last one named: filing it is a move out of the others, here too.
        addFolders.erase(addFolders.begin(), addFolders.end() - 1);
        // With folders A and B chosen, C new and the feed now in A, addFolders has shrunk to C and
        // A joins removeFolders. A folder that is the target itself, or is listed for removal
        // already, is passed over.
        for (const auto& folder : feed->folders().objects()) {
            const auto extId = folder->extId();
            if (extId != addFolders.front() &&
                std::find(removeFolders.begin(), removeFolders.end(), extId) == removeFolders.end())
                removeFolders.push_back(extId);
        }
    }
    // Only what changes is sent: without folders to add or remove, or without a title, the key is
    // left out altogether and not sent empty.
    Parameters parameters{{"ac", "edit"}, {"s", feed->extId()}};
    if (!addFolders.empty())
        parameters.emplace("a", Write::FormValue::list(addFolders));
    if (!removeFolders.empty())
        parameters.emplace("r", Write::FormValue::list(removeFolders));
    if (title)
        parameters.emplace("t", *title);
    // The form already holds its own copies of the lists, so the closure can move the originals
    // along for the store.
    request(std::string(kSubscriptionEditPath), std::move(parameters), std::nullopt, false,
            [weak = weak_from_this(), feedId = std::move(feedId), title = std::move(title),
             newFolder = std::move(newFolder), newLabel = std::move(newLabel), addFolders = std::move(addFolders),
             removeFolders = std::move(removeFolders)](std::optional<std::string> data,
                                                       std::optional<HTTPURLResponse> response,
                                                       std::optional<Error> error) mutable {
                auto self = weak.lock();
                // One test covers a lost connector, a transport error and any answer other than
                // "OK".
                if (!self || !okAnswer(data, response, error))
                    return; // the stored feed keeps its title and folders
                // newLabel is set exactly when newFolder is, so both can be read here. The
                // folder's record is queued before applySubscriptionEdit() is called with its id
                // among addFolders, so that the id has a folder to find.
                if (newLabel) {
                    Store::IO::writer()->perform(
                        true, [weak, folder = Tagging{.id = *newLabel, .label = *newFolder}](Database& database) {
                            auto again = weak.lock();
                            // An account removed in the meantime gets no folder.
                            if (auto user = again ? database.object<User>(again->userid()) : nullptr)
                                upsertFolder(LabelFolder(folder), {}, user, database);
                        });
                }
                self->applySubscriptionEdit(std::move(feedId), std::move(title), std::move(addFolders),
                                            std::move(removeFolders));
            });
}

// Sends nothing and answers before it returns: a label has no record of its own to create, its id
// follows from the title, and it comes into being on the server with the first subscription edit
// that names it.
void ServiceConnectorReaderBaseAuth::addFolder(std::string title, std::string,
                                               std::function<void(Result<std::string> folderExtId)> completion) {
    completion(labelId(title));
}

} // namespace tarvel::services::greader
