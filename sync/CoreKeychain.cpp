/*
 * Keeps one keychain backend for the whole process behind a mutex and creates the Secret Service
 * one when it is first asked for.
 */
#include "sync/CoreKeychain.h"

#include <mutex>
#include <utility>

#include "platform/keychain/SecretServiceKeychain.h"

namespace tarvel {

namespace {

std::mutex s_backendLock;
std::shared_ptr<platform::KeychainBackend> s_backend; // s_backendLock; none until first use

} // namespace

const std::string& CoreKeychain::accessGroup() {
    static const std::string group = "Q7XW2KM9PZ.com.tarvelapp";
    return group;
}

std::shared_ptr<platform::KeychainBackend> CoreKeychain::backend() {
    std::lock_guard guard(s_backendLock);
    if (!s_backend)
        s_backend = std::make_shared<platform::SecretServiceKeychain>();
    return s_backend;
}

// Callers that already hold the previous backend keep it alive and go on using it.
void CoreKeychain::setBackend(std::shared_ptr<platform::KeychainBackend> backend) {
    std::lock_guard guard(s_backendLock);
    s_backend = std::move(backend);
}

} // namespace tarvel
