#pragma once

#include <memory>
#include <string>

namespace tarvel {

namespace platform {
class KeychainBackend;
}

// Where every account secret lives: one generic-password item per account on the keychain backend, which is the
// session's Secret Service unless a test installs another; an account's removal deletes its item
// (ServiceConnector::removeCredentials). Thread: any (the backend choice is guarded by a mutex).
class CoreKeychain final {
public:
    class Item;

    // The access group of synchronizable items; the same text names the application group.
    static const std::string& accessGroup();

    static std::shared_ptr<platform::KeychainBackend> backend();
    // For tests; nullptr goes back to the Secret Service.
    static void setBackend(std::shared_ptr<platform::KeychainBackend> backend);

    CoreKeychain() = delete;
};

} // namespace tarvel
