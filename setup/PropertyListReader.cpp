/*
 * Turns property list bytes into a tree of settings values, using libplist for the decoding.
 * Reading a file checks its size first, loads at most that many bytes and hands them to the
 * parser, which builds the libplist tree and copies it recursively. That tree is freed when
 * parsing ends, so the result refers to nothing in it. Failures share one localized message and
 * differ in the detail text.
 */
#include "setup/PropertyListReader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include <plist/plist.h>

#include "platform/foundation/Localization.h"
#include "platform/support/Handle.h"

namespace tarvel::setup {
namespace {

using platform::PropertyValue;
using PlistRef = platform::Handle<void, plist_free>;

Error listError(std::string detail) {
    return Error{Error::kDomain, 0,
                 platform::localizedString("The settings of the previous version could not be read."),
                 std::move(detail)};
}

// Takes over the string: the text is copied and the C buffer freed, so raw must not be used
// afterwards. Null gives an empty string.
std::string takeString(char* raw) {
    std::string text = raw ? raw : "";
    free(raw); // libplist hands out malloc'd strings
    return text;
}

// None for a value no settings value holds, or for a list nested deeper than the bound.
std::optional<PropertyValue> convert(plist_t node, int depth) {
    // The root has depth 0, so a node at depth 32 is still converted and one at depth 33 is not.
    // Its parent then leaves it out; the rest of the list is kept.
    if (!node || depth > PropertyListReader::kMaxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyValue(value != 0);
    }
    case PLIST_UINT: {
        // This library keeps every integer as 64 bits without a sign; negative ones come back as their two's
        // complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // All 64 bits set, for instance, becomes -1.
        return PropertyValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyValue(value);
    }
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        return PropertyValue(takeString(value));
    }
    case PLIST_ARRAY: {
        PropertyValue::Array array;
        const uint32_t count = plist_array_get_size(node);
        // Skipped elements leave no gap: an integer, a date and a string become an array of two.
        for (uint32_t i = 0; i < count; ++i)
            if (auto element = convert(plist_array_get_item(node, i), depth + 1))
                array.push_back(std::move(*element));
        return PropertyValue(std::move(array));
    }
    case PLIST_DICT: {
        PropertyValue::Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator)
            return PropertyValue(std::move(dictionary));
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // libplist signals the end by leaving the key null.
            if (!key) {
                break;
            }
            // The key is taken over before the value is converted, so it is freed even when the
            // value is dropped.
            std::string name = takeString(key);
            if (auto converted = convert(value, depth + 1))
                dictionary.insert_or_assign(std::move(name), std::move(*converted));
        }
        free(iterator);
        return PropertyValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

Result<PropertyValue> PropertyListReader::parse(std::string_view bytes) {
    if (bytes.empty())
        return fail(listError("empty property list"));
    // libplist takes the length as 32 bits; a larger size would be cut by the cast below.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        return fail(listError("property list too large"));
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistRef root(raw);
    if (!root)
        return fail(listError("not a property list"));
    auto value = convert(root.get(), 0);
    if (!value)
        return fail(listError("a property list of no settings value"));
    return *value;
}

Result<PropertyValue> PropertyListReader::read(const std::filesystem::path& file, std::uintmax_t maxSize) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return fail(listError("cannot read " + file.string() + ": " + error.message()));
    if (size > maxSize)
        return fail(listError(file.string() + " is larger than " + std::to_string(maxSize) + " bytes"));
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return fail(listError("cannot open " + file.string()));
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    // If the file shrank, gcount is smaller than size and the resize below cuts off the unread
    // zero bytes.
    stream.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that grew since its size was read is read only up to that size: the bound holds all the same.
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    return parse(bytes);
}

} // namespace tarvel::setup
