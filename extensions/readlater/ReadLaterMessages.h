#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Localization.h"

namespace tarvel::ext {

// What the read-later writer reports on failure, in English: the windows that show one look it up in the catalogue;
// callers that answer with codes instead (the intents command) tell the outcomes apart by these texts.
inline constexpr std::string_view kNoValidURL = platform::localizable("No valid URL was provided.");
// The cloud store's "no account": the sync server's password is not in this home's keyring, or its file is unreadable.
inline constexpr std::string_view kNoAccount =
    platform::localizable("Tarvel is not signed in to its sync server here: enter the server's user name and "
                          "password in Tarvel (the account's settings, Sync Server), then try again.");
inline constexpr std::string_view kAccessDenied = platform::localizable("Access to Cloud Sync denied.");
inline constexpr std::string_view kNoInternet = platform::localizable("No Internet connection.");
inline constexpr std::string_view kNotEnoughStorage = platform::localizable("Not enough Cloud Sync storage.");
inline constexpr std::string_view kUnableToSave = platform::localizable("Unable to save item.");
// The read-later list is not in this home until the program's Read Later account has made it.
inline constexpr std::string_view kNoReadLaterAccount =
    platform::localizable("No Read Later account in this home: add one in Tarvel (Accounts, Add Account…).");
inline constexpr std::string_view kDatabaseLocked =
    platform::localizable("The database is locked by another program: try again once it has finished.");
inline constexpr std::string_view kDatabaseDamaged =
    platform::localizable("The database is damaged and cannot be read.");
inline constexpr std::string_view kNoKeyring =
    platform::localizable("No keyring is running: start the desktop's keyring and try again.");
inline constexpr std::string_view kKeyringLocked =
    platform::localizable("The keyring is locked: unlock it and try again.");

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
        {kKeyringLocked, "the keyring is locked"},
    };
    for (const auto& entry : kReasons)
        if (entry.message == message)
            return std::string(entry.reason);
    return std::string(message);
}

} // namespace tarvel::ext
