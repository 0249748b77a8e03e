/*
 * Maps the four keychain operations onto libsecret's synchronous calls. Reads, updates and
 * removals connect, search by the query's attributes and then work on the items found, while add
 * goes straight to the default collection. Each operation connects anew and keeps nothing
 * afterwards. Failures come back as GErrors, which are turned into keychain statuses, and locked
 * items or collections are detected before any call that might prompt.
 */
#include "platform/keychain/SecretServiceKeychain.h"

#include <string>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "platform/support/Handle.h"

namespace tarvel::platform {

namespace {

// Each alias pairs a type with the function that releases it, for results whose ownership the GLib
// or libsecret call hands to its caller.
template <typename T> using GObjectRef = Handle<T, g_object_unref>;
using GErrorHandle = Handle<GError, g_error_free>;
using GHashTableRef = Handle<GHashTable, g_hash_table_unref>;
using SecretValueRef = Handle<SecretValue, secret_value_unref>;

void freeItemList(GList* items) {
    g_list_free_full(items, g_object_unref);
}
using SecretItemList = Handle<GList, freeItemList>;

// The schema name is stored with every item, so lookups never see another program's items.
const SecretSchema kSchema = {
    "com.tarvelapp.GenericPassword",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN},
        {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

// Joins the step, error domain, code and message. A G_DBUS_ERROR with code 2 while searching gives
// "searching the Secret Service: g-dbus-error-quark 2: " and then the message; without an error
// the step stands alone.
std::string describe(const char* step, const GError* error) {
    std::string text = step;
    if (error) {
        text += ": ";
        text += g_quark_to_string(error->domain);
        text += " ";
        text += std::to_string(error->code);
        text += ": ";
        text += error->message;
    }
    return text;
}

// A session bus that has no Secret Service and cannot start one answers the first call, not the connection: the
// name has no owner, no service file provides it, or the one that does failed to start.
bool isServiceMissing(const GError* error) {
    // Codes are numbered separately in each domain, so the same number from another domain would
    // mean something else.
    if (!error || error->domain != G_DBUS_ERROR)
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        return true;
    default:
        return false;
    }
}

// GError messages name objects and D-Bus calls, never secret values, so they may go into `detail`.
Error errorFrom(const char* step, GErrorHandle error) {
    // An error belongs to one domain, so the SECRET_ERROR branch below can't override a
    // kKeychainNotAvailable chosen here. A null error, or one that neither test recognises, ends
    // as kKeychainFailed.
    std::int32_t status = isServiceMissing(error.get()) ? kKeychainNotAvailable : kKeychainFailed;
    if (error && error->domain == SECRET_ERROR) {
        if (error->code == SECRET_ERROR_IS_LOCKED)
            status = kKeychainInteractionNotAllowed;
        else if (error->code == SECRET_ERROR_NO_SUCH_OBJECT)
            status = kKeychainItemNotFound;
    }
    return keychainError(status, describe(step, error.get()));
}

// The table frees its keys and values with g_free, so each string is duplicated with g_strdup. It
// therefore doesn't depend on the temporary map it is filled from.
GHashTableRef attributeTable(const KeychainQuery& query) {
    GHashTableRef table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (const auto& [name, value] : query.attributes())
        g_hash_table_insert(table.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
    return table;
}

Result<GObjectRef<SecretService>> connect() {
    GError* raw = nullptr;
    GObjectRef<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
    // Any failure to connect counts as an unavailable store, whatever its domain or code;
    // errorFrom sorts only the errors of later calls.
    if (!service) {
        GErrorHandle error(raw);
        return fail(keychainError(kKeychainNotAvailable, describe("connecting to the Secret Service", error.get())));
    }
    return service;
}

// Every matching item, locked or not; kKeychainItemNotFound for none. Searching without SECRET_SEARCH_UNLOCK keeps
// the call from prompting.
Result<SecretItemList> findAll(const KeychainQuery& query) {
    auto service = connect();
    if (!service)
        return fail(service.error());
    auto attributes = attributeTable(query);
    // GLib represents an empty list as null, which is also what a failed search returns. Only
    // `raw` tells the two apart, so it has to be tested before `items`; the other way round, a
    // broken service would look like a missing item. SECRET_SEARCH_ALL is needed because the
    // search otherwise stops at one result, which might be a locked one.
    GError* raw = nullptr;
    SecretItemList items(
        secret_service_search_sync(service->get(), &kSchema, attributes.get(), SECRET_SEARCH_ALL, nullptr, &raw));
    if (raw)
        return fail(errorFrom("searching the Secret Service", GErrorHandle(raw)));
    if (!items)
        return fail(keychainError(kKeychainItemNotFound, "no item matches"));
    return items;
}

// The first matching item that is unlocked.
Result<GObjectRef<SecretItem>> findUnlocked(const KeychainQuery& query) {
    auto items = findAll(query);
    if (!items)
        return fail(items.error());
    for (GList* entry = items->get(); entry; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        // Locked matches are skipped, so with one locked and one unlocked match the unlocked one
        // is used wherever it stands in the list. The list drops its references when this function
        // returns, so the result takes one of its own.
        if (!secret_item_get_locked(item))
            return GObjectRef<SecretItem>(SECRET_ITEM(g_object_ref(item)));
    }
    return fail(keychainError(kKeychainInteractionNotAllowed, "every matching item is in a locked collection"));
}

SecretValueRef valueOf(const KeychainBytes& data) {
    // An empty secret is a valid one; libsecret wants a non-null pointer even for zero bytes.
    static const char kEmpty = 0;
    // The explicit length lets the data contain zero bytes. secret_value_new copies the bytes, so
    // the value may outlive `data`.
    const char* bytes = data.empty() ? &kEmpty : reinterpret_cast<const char*>(data.data());
    return SecretValueRef(secret_value_new(bytes, static_cast<gssize>(data.size()), "application/octet-stream"));
}

// A name for people browsing the keyring, such as "mail (reader)" for service "mail" and account
// "reader". Lookups go by the attributes, not by this text.
std::string labelFor(const KeychainQuery& query) {
    return query.service + " (" + query.account + ")";
}

} // namespace

Result<KeychainBytes> SecretServiceKeychain::copyMatching(const KeychainQuery& query) {
    auto item = findUnlocked(query);
    if (!item)
        return fail(item.error());
    GError* raw = nullptr;
    // The search did not ask for secrets to be loaded, so the item has none until this call
    // fetches it.
    if (!secret_item_load_secret_sync(item->get(), nullptr, &raw))
        return fail(errorFrom("loading the secret", GErrorHandle(raw)));
    SecretValueRef value(secret_item_get_secret(item->get()));
    if (!value)
        return fail(keychainError(kKeychainFailed, "the Secret Service returned no secret"));
    gsize length = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(secret_value_get(value.get(), &length));
    return KeychainBytes(bytes, bytes + length);
}

// Replaces the secret of one unlocked match in place; its label and attributes stay as they were.
Result<> SecretServiceKeychain::update(const KeychainQuery& query, const KeychainBytes& data) {
    auto item = findUnlocked(query);
    if (!item)
        return fail(item.error());
    auto value = valueOf(data);
    GError* raw = nullptr;
    if (!secret_item_set_secret_sync(item->get(), value.get(), nullptr, &raw))
        return fail(errorFrom("replacing the secret", GErrorHandle(raw)));
    return {};
}

Result<> SecretServiceKeychain::remove(const KeychainQuery& query) {
    auto items = findAll(query);
    if (!items)
        return fail(items.error());
    // Remembered rather than returned at once, so that unlocked matches after a locked one are
    // still deleted. For matches that are unlocked, locked and unlocked, two go and the answer is
    // kKeychainInteractionNotAllowed.
    bool lockedLeft = false;
    GError* raw = nullptr;
    for (GList* entry = items->get(); entry; entry = entry->next) {
        auto* item = SECRET_ITEM(entry->data);
        // Deleting from a locked collection could prompt; such items stay and the caller hears so.
        if (secret_item_get_locked(item)) {
            lockedLeft = true;
            continue;
        }
        // The first failure ends the loop, and items deleted before it stay deleted. Because of
        // that early return, `raw` is still null whenever it is passed in again.
        if (!secret_item_delete_sync(item, nullptr, &raw))
            return fail(errorFrom("deleting the item", GErrorHandle(raw)));
    }
    if (lockedLeft)
        return fail(keychainError(kKeychainInteractionNotAllowed, "matching items in a locked collection remain"));
    return {};
}

Result<> SecretServiceKeychain::add(const KeychainQuery& query, const KeychainBytes& data) {
    auto service = connect();
    if (!service)
        return fail(service.error());
    GError* raw = nullptr;
    GObjectRef<SecretCollection> collection(secret_collection_for_alias_sync(service->get(), SECRET_COLLECTION_DEFAULT,
                                                                             SECRET_COLLECTION_NONE, nullptr, &raw));
    // A null collection with no error means that the default alias points to nothing, which the
    // next check handles. Returning here also leaves `raw` null for the create call, as GLib
    // requires.
    if (raw)
        return fail(errorFrom("opening the default collection", GErrorHandle(raw)));
    // Creating a default collection or unlocking one would ask the user for a password.
    if (!collection)
        return fail(keychainError(kKeychainInteractionNotAllowed, "the Secret Service has no default collection"));
    if (secret_collection_get_locked(collection.get()))
        return fail(keychainError(kKeychainInteractionNotAllowed, "the default collection is locked"));
    auto attributes = attributeTable(query);
    auto value = valueOf(data);
    const auto label = labelFor(query);
    // Created without the replace flag, so an existing item with the same attributes is not
    // overwritten. Callers that want to replace a secret use update.
    GObjectRef<SecretItem> item(secret_item_create_sync(collection.get(), &kSchema, attributes.get(), label.c_str(),
                                                        value.get(), SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    if (!item)
        return fail(errorFrom("adding the item", GErrorHandle(raw)));
    return {};
}

} // namespace tarvel::platform
