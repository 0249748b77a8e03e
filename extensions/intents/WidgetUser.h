#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarvel::intents {

// One choice of what a widget shows: all accounts, one account, or one feed, folder, tag or saved search.
struct WidgetUser {
    std::string identifier;
    std::string displayString;
    std::optional<std::string> subtitle;
    std::optional<std::string> type; // "Feed", "Folder", "Tag" or "SavedSearch"; none for an account and for all

    nlohmann::ordered_json toJSON() const;
    bool operator==(const WidgetUser&) const = default;
};

// The records the program writes for the widgets into the group suite ("widget-users", "widget-streams").
struct Widget final {
    struct User {
        std::string id;
        std::string title;
        std::string type;

        bool operator==(const User&) const = default;
    };

    Widget() = delete;
};

} // namespace tarvel::intents
