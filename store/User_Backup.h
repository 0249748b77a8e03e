#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/support/Result.h"
#include "store/User.h"

namespace tarvel {

// The account backup and the previous major version's export: plain records with a JSON object form whose keys
// are the field names. Decoding is strict: a required key missing or of another type fails the whole document (an
// optional one may be missing or null), unknown keys are ignored; encoding leaves absent optionals out. Thread: any.

// One account, as "users.json" lists it.
struct User::Backup {
    std::string id; // service id, "/", extId; a restore rebuilds it instead of reading it
    std::string extId;
    std::string username;
    std::string serviceId;
    std::string title;
    bool sharingOnly = false;

    // None for an account without a service. On the thread of the account's connection.
    static std::optional<Backup> of(const User& user);

    nlohmann::json toJson() const;
    static Result<Backup> fromJson(const nlohmann::json& json);
    // A JSON array of accounts, in list order.
    static std::string encode(const std::vector<Backup>& backups);
    [[nodiscard]] static Result<std::vector<Backup>> decode(std::string_view text);

    bool operator==(const Backup&) const = default;
};

// One subscription of a local account in the previous version's export.
struct User::FeedBackup {
    std::string id;
    std::string extId;
    bool listed = false;
    std::string title;
    std::int64_t override_title = 0; // the exported key
    std::optional<std::string> link;
    std::string url;
    std::vector<std::string> folders;
    std::optional<bool> reader;

    nlohmann::json toJson() const;
    static Result<FeedBackup> fromJson(const nlohmann::json& json);
    bool operator==(const FeedBackup&) const = default;
};

// One starred article of a local account in the previous version's export.
struct User::ItemBackup {
    std::string id;
    std::string extId;
    std::string title;
    std::string content;
    std::string feed;
    double published = 0;
    std::optional<std::string> link;
    std::string author;
    std::optional<std::string> thumbnail;

    nlohmann::json toJson() const;
    static Result<ItemBackup> fromJson(const nlohmann::json& json);
    bool operator==(const ItemBackup&) const = default;
};

// A local account's content in the previous version's export: "<extId>.json" beside its "users.json".
struct User::StreamsBackup {
    std::vector<FeedBackup> feeds;
    std::vector<ItemBackup> starredItems;

    nlohmann::json toJson() const;
    static Result<StreamsBackup> fromJson(const nlohmann::json& json);
    [[nodiscard]] static Result<StreamsBackup> decode(std::string_view text);
    bool operator==(const StreamsBackup&) const = default;
};

} // namespace tarvel
