/*
 * Gives Reader API tests a connector with settable behaviour and a way to wait for its
 * asynchronous answers. A test sets the public fields of ReaderConnector, starts a request with
 * the callback from Answer::completion() and blocks in Answer::wait() until the outcome arrives.
 * Afterwards valuesOf() and routes() turn the fake server's request log into plain lists to
 * compare. The public fields have no lock, unlike the recorded id lists, so change them while no
 * request is running.
 */
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/FakeServer.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"

namespace tarvel::test {

inline constexpr std::string_view kAuthToken = "alice/7924889601da9237fca33d86e66b66871b83fc04";

// A Reader API account whose knobs a test sets before it sends; its keychain secret is kAuthToken. It keeps the id
// lists the state merge was handed.
class ReaderConnector final : public services::greader::ServiceConnectorReaderBaseAuth {
public:
    using ServiceConnectorReaderBaseAuth::ServiceConnectorReaderBaseAuth;

    std::string base;
    bool writeToken = false;
    bool convertsIds = false;
    bool publishedDate = false;
    std::set<std::string> ignored;
    std::optional<Headers> extras;
    bool singleFolder = false; // as FreshRSS: one category a feed
    bool mapsFeedIds = false;  // as FreshRSS: "feed/" before a quick-add stream id that lacks it

    bool loadCredentials() override {
        // The existing data is read, changed and written back, so fields other than the two set
        // here keep their values.
        auto data = keychainData();
        data.username = "alice";
        data.password = std::string(kAuthToken);
        setKeychainData(std::move(data));
        return true;
    }
    std::optional<Headers> extraHeaders() const override { return extras; }
    bool usesWriteToken() const override { return writeToken; }
    std::string apiBaseURL() const override { return base; }
    bool convertsItemIdParameters() const override { return convertsIds; }
    bool usesPublishedDate() const override { return publishedDate; }
    std::set<std::string> ignoredCategories() const override { return ignored; }
    bool allowsMultipleFolders() const override { return !singleFolder; }
    std::optional<std::string> feedId(std::string_view streamId) const override {
        if (!mapsFeedIds)
            return std::nullopt;
        // With mapsFeedIds on, "feed/1" stays as it is and "1" becomes "feed/1", so applying it
        // twice adds one prefix.
        return streamId.starts_with("feed/") ? std::string(streamId) : "feed/" + std::string(streamId);
    }

    void updateItemStates(bool fetchSeparately, std::function<void()> completion) override {
        {
            // The lists are copied before the base class gets to work on them. The inner scope
            // releases the lock first; otherwise a completion that calls merged() on the same
            // thread would block on this non-recursive mutex.
            std::lock_guard guard(m_lock);
            m_merged = {syncer()->unreadItemIds(), syncer()->starredItemIds()};
        }
        ServiceConnectorReaderBaseAuth::updateItemStates(fetchSeparately, std::move(completion));
    }
    // The unread and starred lists of the last merge.
    std::pair<std::vector<std::string>, std::vector<std::string>> merged() const {
        std::lock_guard guard(m_lock);
        return m_merged;
    }

private:
    mutable std::mutex m_lock;
    std::pair<std::vector<std::string>, std::vector<std::string>> m_merged; // m_lock
};

// The one answer a request's completion receives, waited for with a deadline.
class Answer final {
public:
    services::greader::ServiceConnectorReaderBaseAuth::RequestCompletion completion() {
        // The callback shares ownership of the promise, so an answer that comes after the
        // deadline, with this object gone, still has somewhere to go. A second answer would make
        // set_value throw.
        return [promise = m_promise](auto data, auto response, auto error) {
            promise->set_value(Read::Outcome{std::move(data), std::move(response), std::move(error)});
        };
    }
    Read::Outcome wait() {
        if (m_future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        // Taking the result empties the future, so wait() can return an answer once per object.
        return m_future.get();
    }

private:
    std::shared_ptr<std::promise<Read::Outcome>> m_promise = std::make_shared<std::promise<Read::Outcome>>();
    std::future<Read::Outcome> m_future = m_promise->get_future();
};

// Keeps the request's order and repeats. A name sent with no value gives one empty string, while a
// name not sent gives an empty list; tests rely on that difference.
inline std::vector<std::string> valuesOf(const FakeServer::Request& request, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : request.parameters)
        if (key == name)
            values.push_back(value);
    return values;
}

// "METHOD /path" of each request.
inline std::vector<std::string> routes(const std::vector<FakeServer::Request>& requests) {
    std::vector<std::string> out;
    for (const auto& request : requests)
        out.push_back(request.method + " " + request.path);
    return out;
}

} // namespace tarvel::test
