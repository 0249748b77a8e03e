#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "sync/CoreKeychain-Item.h"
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

    using Parameters = Write::Parameters;
    template <typename Record> using RequestCompletion = std::function<void(Result<Record> answer)>;

    static constexpr std::string_view kServiceId = "Fever";

    // The connector as "Tarvel.ServiceFever" and its sign-in form as "Tarvel.ServiceFeverAuthController".
    static void registerClass();

    // "com.tarvelapp.Fever (<server>)" of the e-mail address.
    static CoreKeychain::Item keychainItem(std::string_view server, std::string email);
    // The lowercase hex MD5 of "<e-mail>:<password>". Thread: any.
    static std::string apiKey(std::string_view email, std::string_view password);
    // server + "?api&" + verb; server + "?api" for a verb that is blank.
    static std::string apiAddress(std::string_view server, std::string_view verb);
    // The check every answer passes before its record is read: the body, made valid UTF-8 (each broken sequence
    // becomes U+FFFD), when it carries an "auth" that is not 0. No body, or one without a readable "auth", fails
    // with silentFailure(); "auth" 0 with "Unable to sign in.". Thread: any.
    static Result<std::string> checkedAnswer(std::optional<std::string> data, std::optional<Error> error);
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

    // The item of the account's server; a locked keychain keeps the account signed in.
    bool loadCredentials() override;

    // The Fever ids of the feeds the server marks as sparks. Filled by the sync on the writer and read while it
    // stores items; ids are only ever added. Thread: any (m_sparkLock).
    std::set<std::string> sparkFeedIds() const;
    bool isSparkFeed(const std::string& feedId) const;
    void addSparkFeedIds(const std::set<std::string>& feedIds);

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

private:
    mutable std::mutex m_sparkLock;
    std::set<std::string> m_sparkFeedIds; // m_sparkLock
};

} // namespace tarvel::services::fever
