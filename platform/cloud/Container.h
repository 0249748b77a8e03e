#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"

namespace tarvel::platform {
class KeychainBackend;
}

namespace tarvel::cloud {

class Backend;
class Database;

// A record container by its identifier ("iCloud.com.tarvelapp.4"), with the signed-in user's account and private
// database. By default its records are the embedded store in the data folder, which the program and the extension
// executables of one user share; an account file that names a server ({"server": ..., "user": ...}) puts them on
// that server instead, the password in the keychain. Thread: any; the answers come on the cloud worker thread, never on
// main.
class Container final : public std::enable_shared_from_this<Container> {
public:
    static std::shared_ptr<Container> create(std::string identifier);
    // The same, a remote store's password read from this keychain.
    static std::shared_ptr<Container> create(std::string identifier,
                                             std::shared_ptr<platform::KeychainBackend> keychain);
    static std::shared_ptr<Container> create(std::string identifier, std::shared_ptr<Backend> backend);
    // For a process that only reads: it never makes the embedded store's account file (its user record has no id).
    static std::shared_ptr<Container> createForReading(std::string identifier);
    // The embedded store's file of a container: the data folder's "cloud/<identifier>.sqlite".
    static std::filesystem::path storePath(std::string_view identifier);
    // The account file beside the stores ("cloud/account.json"), which tests rewrite to switch user or status.
    static std::filesystem::path accountPath();
    // Whether the records of a container are anywhere to be read: the embedded store's file is there, or the account
    // file names a server. Creates nothing.
    static bool storeExists(std::string_view identifier);
    // Whether the account file names a server, so that no container reads the embedded store. Creates nothing.
    static bool storeIsOnServer();

    const std::string& identifier() const { return m_identifier; }
    // The error, when there is one, says why the status could not be determined (3 without a network).
    void accountStatus(std::function<void(AccountStatus status, std::optional<CloudError> error)> completion);
    // The user's record id, "_" and 32 hex digits; 9 when no user is signed in.
    void userRecordId(std::function<void(std::optional<RecordId> id, std::optional<CloudError> error)> completion);
    std::shared_ptr<Database> privateDatabase() const { return m_database; }

    Container(std::string identifier, std::shared_ptr<Backend> backend);

private:
    std::string m_identifier;
    std::shared_ptr<Backend> m_backend; // used on the worker thread only
    std::shared_ptr<Database> m_database;
};

} // namespace tarvel::cloud
