#pragma once

#include <string>
#include <string_view>

namespace tarvel::ext {

// What the read-later writer reports on failure, shown to the user as it stands; callers that answer with codes
// instead (the intents command) tell the outcomes apart by these texts.
inline constexpr std::string_view kNoValidURL = "No valid URL was provided.";
inline constexpr std::string_view kNoAccount = "Error: No Cloud Sync account.";
inline constexpr std::string_view kAccessDenied = "Access to Cloud Sync denied.";
inline constexpr std::string_view kNoInternet = "No Internet connection.";
inline constexpr std::string_view kNotEnoughStorage = "Not enough Cloud Sync storage.";
inline constexpr std::string_view kUnableToSave = "Unable to save item.";
// The read-later list is not in this home until the program's Read Later account has made it.
inline constexpr std::string_view kNoReadLaterAccount =
    "No Read Later account in this home: add one in Tarvel (Accounts, Add Account…).";
inline constexpr std::string_view kDatabaseLocked =
    "The database is locked by another program: try again once it has finished.";
inline constexpr std::string_view kDatabaseDamaged = "The database is damaged and cannot be read.";
inline constexpr std::string_view kNoKeyring = "No keyring is running: start the desktop's keyring and try again.";

// The short reason a script reads for a message above (in the intents command's "reason"); a message of no known
// kind is its own reason.
inline std::string failureReason(std::string_view message) {
    struct Reason {
        std::string_view message, reason;
    };
    static constexpr Reason kReasons[] = {
        {kNoValidURL, "no http or https link"},
        {kNoAccount, "no Cloud Sync account"},
        {kAccessDenied, "access to Cloud Sync denied"},
        {kNoInternet, "no Internet connection"},
        {kNotEnoughStorage, "not enough Cloud Sync storage"},
        {kUnableToSave, "the record store refused the save"},
        {kNoReadLaterAccount, "no Read Later account in this home: add one in Tarvel"},
        {kDatabaseLocked, "the database is locked by another program"},
        {kDatabaseDamaged, "the database is damaged"},
        {kNoKeyring, "no keyring is running"},
    };
    for (const auto& entry : kReasons)
        if (entry.message == message)
            return std::string(entry.reason);
    return std::string(message);
}

} // namespace tarvel::ext
