#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "sync/CoreKeychain_Item.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/Write.h"

namespace tarvel::services::fever {

// "Tarvel.ServiceFever": an account on a server that speaks the Fever API. The account's extId is the server's API
// address as normalised at sign-in, its user name the e-mail address; the password lives in the keychain item of
// that address, so two servers with the same e-mail address stay apart. Folders come only from the server's
// groups, and nothing is subscribed or edited from here.
//
// Every call goes through request(): a form POST to the address with "api" and a verb in the query and the API key,
// md5("<e-mail>:<password>"), in the body. The key opens the account as the password does, so it is made anew from
// the keychain's password for each call, kept nowhere and never logged. An answer counts when its "auth" is not 0,
// whatever the HTTP status, since servers send 500 with a good answer.
//
// Thread: as the connector base; request() from any thread, its completion on the shared session's callback thread.
class ServiceFever : public ServiceConnectorBaseAuth {
public:
    struct IntOrString;
    struct Auth;
    struct Subscription;
    struct GroupFeeds;
    struct Feeds;
    struct Tagging;
    struct Groups;
    class Entry;
    struct Items;
    struct ItemIds;
    struct MarkAsRead;
    struct SubscriptionAnswers;

    using Parameters = Write::Parameters;
    template <typename Record> using RequestCompletion = std::function<void(Result<Record> answer)>;

    static constexpr std::string_view kServiceId = "Fever";
    // The account's data: the id of the last item of the last stored page, and the time of the last merge of the
    // unread and saved id lists, which is what marking a whole list read sends as "before".
    static constexpr std::string_view kSinceIdKey = "since_id";
    static constexpr std::string_view kReadBeforeKey = "read_before";

    // The connector as "Tarvel.ServiceFever" and its sign-in form as "Tarvel.ServiceFeverAuthController".
    static void registerClass();

    // "com.tarvelapp.Fever (<server>)" of the e-mail address.
    static CoreKeychain::Item keychainItem(std::string_view server, std::string email);
    // The lowercase hex MD5 of "<e-mail>:<password>". Thread: any.
    static std::string apiKey(std::string_view email, std::string_view password);
    // server + "?api&" + verb; server + "?api" for a verb that is blank.
    static std::string apiAddress(std::string_view server, std::string_view verb);
    // The check every answer passes before its record is read: the body, made valid UTF-8 (each broken sequence
    // becomes U+FFFD), when it carries an "auth" that is not 0, whatever the status. Without such a body the status
    // says why: 401 and 403 "Unable to sign in.", another failing status httpStatusError(); a success whose body
    // has no readable "auth" fails with the decoding error, no body at all with silentFailure(); "auth" 0 with
    // "Unable to sign in.". Thread: any.
    static Result<std::string> checkedAnswer(std::optional<std::string> data, std::optional<Error> error,
                                             int status = 200);
    // The ids of a list the API joins with ",", split at each one and not trimmed: "" is one empty id.
    static std::vector<std::string> splitIds(std::string_view text);

    explicit ServiceFever(const User& user); // use ServiceConnector::create

    bool canSubscribe() const override { return false; }
    bool canEdit() const override { return false; }
    bool allowsMultipleFolders() const override { return false; }
    bool supportsFolders() const override { return false; }
    bool hasMaxArchiveAge() const override { return true; }
    bool usesAlternateStateMerge() const override { return true; }
    std::int64_t itemBatchSize() const override { return 50; }

    // The item of the account's server.
    std::optional<CoreKeychain::Item> credentialsItem() const override;

    // The Fever ids of the feeds the server marks as sparks. Filled by the sync on the writer and read while it
    // stores items; ids are only ever added. Thread: any (m_sparkLock).
    std::set<std::string> sparkFeedIds() const;
    bool isSparkFeed(const std::string& feedId) const;
    void addSparkFeedIds(const std::set<std::string>& feedIds);

    // A server id that goes into the query of a call: decimal digits only, so that an answer cannot add verbs or
    // parameters to the next call.
    static bool isQueryId(std::string_view id);

    // The sync phase: the server's refresh (unless "syncing.skip-server-refresh"), feeds and groups stored in one
    // writer transaction, the item pages from "since_id", the unread and saved id lists, the state merge, then
    // "read_before". A stopped run ends quietly at the next step; each step goes on only while the run of generation
    // `run` does (ServiceConnectorSync::isRunning), so an answer that comes after its run was cancelled drives no
    // later run.
    void syncContent() override;
    // "feeds", then "groups".
    void fetchSubscriptions(std::uint64_t run, RequestCompletion<SubscriptionAnswers> completion);
    // The store step of the two answers: feeds (sparks unlisted, read and at 0), groups as folders with their feeds
    // in the server's order, the run's delete lists; then the item pages. Writer, inside a write transaction.
    void storeSubscriptions(std::uint64_t run, const SubscriptionAnswers& answers, platform::Database& database);
    // One "items&with_ids=" call for at most itemBatchSize() ids; ids that are no decimal number are left out.
    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override;
    using ServiceConnectorBaseAuth::fetchItems;
    // The shared upsert, except that an article of a spark feed is stored read.
    std::shared_ptr<Item> storeItem(ServiceConnectorItem& record, std::int64_t unread, std::int64_t starred,
                                    const std::shared_ptr<User>& user, platform::Database& database,
                                    const StoreItemCompletion& completion = {}) override;

    // One call: `verb` with the extra form fields, answered by the checked body decoded as Record. With the account
    // gone it fails with silentFailure(), or says nothing while no run is under way (a run stopped meanwhile); a
    // connector gone before the answer came hears "User cancelled.".
    template <typename Record>
    void request(std::string_view verb, std::optional<Parameters> parameters, RequestCompletion<Record> completion) {
        requestBody(verb, std::move(parameters), [completion = std::move(completion)](Result<std::string> body) {
            if (!body) {
                completion(fail(std::move(body.error())));
                return;
            }
            completion(services::decodeBody(*body, [](const services::JSON& json) { return Record::from_json(json); }));
        });
    }
    // The same call answered by the checked body itself.
    void requestBody(std::string_view verb, std::optional<Parameters> parameters,
                     RequestCompletion<std::string> completion);
    // And with the answer's HTTP status (0 without an answer), which only the edit push looks at.
    using StatusCompletion = std::function<void(Result<std::string> body, int status)>;
    void requestBody(std::string_view verb, std::optional<Parameters> parameters, StatusCompletion completion);

    // The edit push: the account's pending edits one call each, oldest first, to "?api" with "mark": "item" with
    // "as" read, unread, saved or unsaved for actions 0 to 3, "feed" or "group" with "before" for a MarkAsRead of
    // action 7. An edit the server accepted, or answered with status 500 (as servers answer a mark), is deleted.
    void edit() override;
    // The form fields of an edit; none for an edit that has nothing to send.
    static std::optional<Parameters> markFields(std::int64_t action, std::string_view data);
    // Marking many articles read: one MarkAsRead of action 7 for a feed's or folder's row, or for the account's
    // all-articles row (its row id is the account's id) as group "0", with "before" = "read_before". Without a
    // "read_before" (no sync has completed), for another row (a tag, a saved search) or for no row, one read edit
    // per article, since the next merge would otherwise make the articles unread again. Writer, inside the caller's
    // write transaction.
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>& streamId,
                         platform::Database& database) override;

private:
    std::weak_ptr<ServiceFever> weakFever();
    void requestPage(std::uint64_t run, std::optional<std::string> sinceId);
    // The ids as two requests, one after the other, for an answer past the body cap; one report.
    void storePage(const std::vector<std::shared_ptr<ServiceConnectorItem>>& records, const std::string& lastId,
                   platform::Database& database);
    void requestIdLists(std::uint64_t run);

    mutable std::mutex m_sparkLock;
    std::set<std::string> m_sparkFeedIds; // m_sparkLock
};

} // namespace tarvel::services::fever
