#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

// The subscription side of the account, as "reader/feeds" and "reader/add_url" answer it. Values; any thread.

// One subscribed feed; its "id" in decimal is the feed's external id.
struct ServiceNewsBlur::Subscription {
    std::int64_t id = 0;
    std::optional<bool> active; // absent counts as listed
    std::optional<std::string> feed_title;
    std::optional<std::string> feed_link;
    std::optional<std::string> feed_address;

    static Result<Subscription> from_json(const services::JSON& value);
};

// The answer of "reader/feeds"; its "folders" tree is read apart (Tagging::folderList).
struct ServiceNewsBlur::StreamsList {
    bool authenticated = false;
    // Keyed by the feed id as text, which nothing reads: each value carries its own id.
    std::optional<std::map<std::string, Subscription>> feeds;

    static Result<StreamsList> from_json(const services::JSON& value);
};

// The answer of "reader/add_url": the feed just subscribed.
struct ServiceNewsBlur::SubscriptionFromAddUrl {
    bool authenticated = false;
    Subscription feed;

    static Result<SubscriptionFromAddUrl> from_json(const services::JSON& value);
};

// One folder: its name, which is also its id, and its feeds' ids in decimal, in the service's order.
struct ServiceNewsBlur::Tagging {
    std::string id;
    std::vector<std::string> feeds;

    // The folders of a "reader/feeds" body, in the answer's order: each element of "folders" that is an object of
    // arrays gives one folder per member, holding the member's integers. A bare feed id (a feed outside every
    // folder), text, or an object with a member that is no array gives none; a folder nested in a folder gives none
    // either, and its feeds are not the outer folder's. A body without such a "folders" list has no folders; one
    // that is no JSON fails.
    static Result<std::vector<Tagging>> folderList(std::string_view body);
};

// The records as the shared store steps read them: the title "" when absent, listed unless "active" is false.
// Each refers to its record, which must outlive it.
class ServiceNewsBlur::SubscriptionRole final : public ServiceConnectorFeed {
public:
    explicit SubscriptionRole(const Subscription& record) : m_record(record) {}
    std::string extId() const override { return std::to_string(m_record.id); }
    std::string title() const override { return m_record.feed_title.value_or(""); }
    std::optional<std::string> link() const override { return m_record.feed_link; }
    bool listed() const override { return m_record.active.value_or(true); }
    std::optional<std::string> url() const override { return m_record.feed_address; }

private:
    const Subscription& m_record;
};

class ServiceNewsBlur::TaggingRole final : public ServiceConnectorFolder {
public:
    explicit TaggingRole(const Tagging& record) : m_record(record) {}
    std::string extId() const override { return m_record.id; }
    std::string title() const override { return m_record.id; }

private:
    const Tagging& m_record;
};

} // namespace tarvel
