#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Result.h"

namespace tarvel::cloud {

// The remote record store's account file ("cloud/account.json"): the server's address, the user name and the plain
// http addresses the user agreed to send the password to unencrypted, each remembered on its own; the password is in
// the keychain. A field of the wrong type reads as absent, since another process of the user may write the file.
// Thread: any; a value.
struct ServerAccount {
    // What the address asks of the user before the password may go to it.
    enum class Address {
        invalid,           // not an http(s) address of a host, or with a user, query or fragment in it
        secure,            // https
        thisMachine,       // plain http to "localhost", ::1 or 127.0.0.0/8: nothing leaves the machine
        confirmed,         // plain http to another machine, confirmed once for this address
        needsConfirmation, // plain http to another machine, not yet confirmed: ask once
    };

    std::string server; // no trailing "/"
    std::string user;
    std::vector<std::string> plainHttpConfirmed; // "insecureConfirmed": the confirmed addresses, lowercase
    bool everyAddressConfirmed = false;          // "insecureConfirmed": true, as files written before the list say

    // None when the file is missing, broken, or names no server or no user.
    static std::optional<ServerAccount> read(const std::filesystem::path& path);
    // Written readable by the user only, and replaced at once: the extensions read it too. The file's other keys
    // (the embedded store's user) are kept, so going back to this computer finds the same user.
    [[nodiscard]] Result<> write(const std::filesystem::path& path) const;
    // Takes the server's keys out of the file, so the records are kept on this computer again; the file goes when
    // nothing else is left in it.
    [[nodiscard]] static Result<> forget(const std::filesystem::path& path);

    Address address() const;
    // Remembers the current address as confirmed (nothing for an address that needs no confirmation).
    void confirmPlainHttp();

    // Only an address that cannot leave this machine: "localhost", ::1 or an IPv4 literal in 127.0.0.0/8. A name
    // that merely starts with "127." resolves wherever its owner likes.
    static bool isThisMachine(std::string_view host);
};

} // namespace tarvel::cloud
