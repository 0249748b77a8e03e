#pragma once

#include "platform/keychain/KeychainBackend.h"

namespace tarvel::platform {

// Generic-password items on the session's Secret Service (libsecret), under one schema whose attributes are those
// of KeychainQuery. Nothing here prompts: an item or collection that is locked answers
// kKeychainInteractionNotAllowed, and without a Secret Service every call answers kKeychainNotAvailable; there is
// no fallback to a file. Thread: any (libsecret's synchronous calls run on a private main context; the object
// holds no state).
class SecretServiceKeychain final : public KeychainBackend {
public:
    Result<KeychainBytes> copyMatching(const KeychainQuery& query) override;
    Result<> update(const KeychainQuery& query, const KeychainBytes& data) override;
    Result<> add(const KeychainQuery& query, const KeychainBytes& data) override;
    Result<> remove(const KeychainQuery& query) override;
};

} // namespace tarvel::platform
