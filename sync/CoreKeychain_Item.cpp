#include "sync/CoreKeychain_Item.h"

#include <algorithm>
#include <utility>

#include <glib.h>

#include "platform/foundation/Localization.h"
#include "platform/support/Check.h"
#include "platform/support/Log.h"

namespace tarvel {

namespace {

using KeychainError = CoreKeychain::Item::KeychainError;

// Codes of the cases without a status; statuses are negative, so the two never meet.
int codeOf(KeychainError::Case kind) {
    switch (kind) {
    case KeychainError::Case::noPassword:
        return 1;
    case KeychainError::Case::unexpectedPasswordData:
        return 2;
    case KeychainError::Case::unexpectedItemData:
        return 3;
    case KeychainError::Case::locked:
        return 4;
    case KeychainError::Case::unhandledError:
        break;
    }
    return 0;
}

const char* messageOf(KeychainError::Case kind) {
    switch (kind) {
    case KeychainError::Case::noPassword:
        return platform::localizable("No password is stored in the keyring for this account.");
    case KeychainError::Case::unexpectedPasswordData:
        return platform::localizable("The password stored in the keyring cannot be read.");
    case KeychainError::Case::unexpectedItemData:
        return platform::localizable("The keyring item is not as expected.");
    case KeychainError::Case::locked:
        return platform::localizable("The keyring is locked.");
    case KeychainError::Case::unhandledError:
        break;
    }
    return platform::localizable("The keyring could not be used.");
}

// A failure of adding or updating: whatever the status, it is not one a caller tells apart.
Error unhandledFailure(const Error& backend) {
    Error error = KeychainError{KeychainError::Case::unhandledError, backend.code}.error(backend.detail);
    error.message = backend.message;
    return error;
}

// A failed read as the KeychainError callers test for; its detail (never the secret) is kept for the log.
Error keychainFailure(const Error& backend) {
    switch (backend.code) {
    case platform::kKeychainItemNotFound:
        return KeychainError{KeychainError::Case::noPassword}.error(backend.detail);
    case platform::kKeychainInteractionNotAllowed:
        return KeychainError{KeychainError::Case::locked}.error(backend.detail);
    default:
        return unhandledFailure(backend);
    }
}

// Strict UTF-8 (no overlong forms, no surrogates); unlike g_utf8_validate with a length, NUL bytes are allowed.
bool isUTF8(const platform::KeychainBytes& data) {
    const char* text = reinterpret_cast<const char*>(data.data());
    const char* end = text + data.size();
    while (text < end) {
        const char* nul = std::find(text, end, '\0');
        if (!g_utf8_validate(text, nul - text, nullptr))
            return false;
        text = nul == end ? end : nul + 1;
    }
    return true;
}

} // namespace

Error KeychainError::error(std::string detail) const {
    int code = codeOf(kind);
    if (kind == Case::unhandledError) {
        TARVEL_CHECK(status < 0);
        code = status;
    }
    return Error{.domain = kDomain,
                 .code = code,
                 .message = platform::localizedString(messageOf(kind)),
                 .detail = std::move(detail)};
}

std::optional<KeychainError> KeychainError::from(const Error& error) {
    if (error.domain != kDomain)
        return std::nullopt;
    for (auto kind : {Case::noPassword, Case::unexpectedPasswordData, Case::unexpectedItemData, Case::locked}) {
        if (error.code == codeOf(kind))
            return KeychainError{kind};
    }
    return KeychainError{Case::unhandledError, error.code};
}

CoreKeychain::Item::Item(std::string service, std::string account, std::optional<std::string> accessGroup)
    : m_service(std::move(service)), m_account(std::move(account)), m_accessGroup(std::move(accessGroup)) {
}

platform::KeychainQuery CoreKeychain::Item::query(bool synchronizable) const {
    return platform::KeychainQuery{.service = m_service,
                                   .account = m_account,
                                   .synchronizable = synchronizable,
                                   .accessGroup = synchronizable ? m_accessGroup : std::nullopt};
}

Result<platform::KeychainBytes> CoreKeychain::Item::readData(bool synchronizable) const {
    auto data = CoreKeychain::backend()->copyMatching(query(synchronizable));
    if (!data)
        return fail(keychainFailure(data.error()));
    return data;
}

Result<std::string> CoreKeychain::Item::readPassword(bool synchronizable) const {
    auto data = readData(synchronizable);
    if (!data)
        return fail(data.error());
    if (!isUTF8(*data))
        return fail(KeychainError{KeychainError::Case::unexpectedPasswordData}.error("the item's data is not UTF-8"));
    return std::string(data->begin(), data->end());
}

Result<> CoreKeychain::Item::savePassword(std::string_view password, bool synchronizable) const {
    // The text read is thrown away; reading as text first means an item that is not UTF-8 is never overwritten.
    auto found = readPassword(synchronizable).transform([](const std::string&) {});
    return write(platform::KeychainBytes(password.begin(), password.end()), synchronizable, std::move(found));
}

Result<> CoreKeychain::Item::saveData(const platform::KeychainBytes& data, bool synchronizable) const {
    auto found = readData(synchronizable).transform([](const platform::KeychainBytes&) {});
    return write(data, synchronizable, std::move(found));
}

Result<> CoreKeychain::Item::remove(bool synchronizable) const {
    if (auto removed = CoreKeychain::backend()->remove(query(synchronizable)); !removed)
        return fail(keychainFailure(removed.error()));
    return {};
}

// Update when the read found the item, add when it found none; any other failure of the read writes nothing.
Result<> CoreKeychain::Item::write(const platform::KeychainBytes& data, bool synchronizable, Result<> found) const {
    auto backend = CoreKeychain::backend();
    Result<> written;
    if (found)
        written = backend->update(query(synchronizable), data);
    else if (KeychainError::from(found.error()) == KeychainError{KeychainError::Case::noPassword})
        written = backend->add(query(synchronizable), data);
    else
        return found;
    if (!written) {
        // The caller's message says what to do; only the log keeps what the keyring answered.
        logLine("keyring: the item of " + m_service + " was not written: " + written.error().detail);
        return fail(unhandledFailure(written.error()));
    }
    return {};
}

} // namespace tarvel
