/*
 * Checks the property list reader against lists built and encoded with libplist. The same sample
 * goes through XML and binary and must give equal settings, while broken, missing and oversized
 * input must be refused and deep nesting cut.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "platform/testsupport/TestSupport.h"
#include "setup/PropertyListReader.h"

namespace tarvel::setup {
namespace {

using platform::PropertyValue;

// The settings of two accounts as the previous version writes them, with values no settings value holds.
plist_t sampleList() {
    // Setting an item hands it over to its container, so the returned root owns the whole tree and
    // a single plist_free by the caller releases it.
    plist_t settings = plist_new_dict();
    plist_dict_set_item(settings, "syncing.interval", plist_new_uint(30));
    // Stored as the largest unsigned 64-bit number; the reader has to give it back as -1.
    plist_dict_set_item(settings, "syncing.max-archive", plist_new_uint(static_cast<uint64_t>(-1)));
    plist_dict_set_item(settings, "icon.badge", plist_new_bool(1));
    plist_dict_set_item(settings, "zoom", plist_new_real(1.5));
    plist_dict_set_item(settings, "name", plist_new_string("Küche"));
    plist_dict_set_item(settings, "blob", plist_new_data("ab", 2));
    plist_t order = plist_new_array();
    plist_array_append_item(order, plist_new_string("a"));
    plist_array_append_item(order, plist_new_date(0, 0));
    plist_dict_set_item(settings, "order", order);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Local/abc", settings);
    plist_dict_set_item(root, "Feedbin/7", plist_new_dict());
    return root;
}

// The list stays the caller's. The buffer is libplist's and is freed here, after a copy by length,
// since binary lists contain zero bytes.
std::string encoded(plist_t list, bool binary) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(list, &bytes, &length);
    else
        plist_to_xml(list, &bytes, &length);
    std::string text(bytes, length);
    free(bytes);
    return text;
}

TEST(PropertyListReader, ReadsXmlAndBinaryListsAsTheSameSettings) {
    plist_t list = sampleList();
    // Six of the seven settings remain: "blob" goes with its key, and "order" shrinks from two
    // elements to one because its date is dropped. An empty dictionary stays.
    const PropertyValue::Dictionary expected{
        {"Local/abc", PropertyValue::Dictionary{{"syncing.interval", 30},
                                                {"syncing.max-archive", -1},
                                                {"icon.badge", true},
                                                {"zoom", 1.5},
                                                {"name", "Küche"},
                                                {"order", PropertyValue::Array{"a"}}}},
        {"Feedbin/7", PropertyValue::Dictionary{}},
    };
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        auto read = PropertyListReader::parse(encoded(list, binary));
        ASSERT_TRUE(read.has_value()) << read.error().detail;
        // A result that is no dictionary counts as an empty one and fails the comparison without a
        // null pointer being followed.
        EXPECT_EQ(read->dictionary() ? *read->dictionary() : PropertyValue::Dictionary{}, expected)
            << "data and dates are left out with their keys";
    }
    plist_free(list);
}

TEST(PropertyListReader, RefusesWhatIsNoListOrTooLarge) {
    // Nothing at all, another format, XML that breaks off, and a binary header with no content.
    const std::string broken[] = {"", "{\"json\": true}", "<?xml version=\"1.0\"?><plist><dict><key>a", "bplist00"};
    for (const auto& bytes : broken) {
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(PropertyListReader::parse(bytes).has_value());
    }

    tarvel::test::TempDir folder;
    const auto file = folder.path() / "user-defaults.plist";
    plist_t list = sampleList();
    const auto bytes = encoded(list, true);
    plist_free(list);
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_TRUE(PropertyListReader::read(file).has_value());
    // The bound is one byte less than the file's size; the read above took the same file with the
    // default bound.
    EXPECT_FALSE(PropertyListReader::read(file, bytes.size() - 1).has_value()) << "over the bound: not read";
    EXPECT_FALSE(PropertyListReader::read(folder.path() / "missing.plist").has_value());
}

TEST(PropertyListReader, CutsNestingBelowTheDepthBound) {
    // Builds a chain of dictionaries five levels longer than the bound, with level moving to the
    // innermost one each time.
    plist_t root = plist_new_dict();
    plist_t level = root;
    for (int depth = 0; depth < PropertyListReader::kMaxDepth + 5; ++depth) {
        plist_t inner = plist_new_dict();
        plist_dict_set_item(level, "in", inner);
        level = inner;
    }
    auto read = PropertyListReader::parse(encoded(root, false));
    plist_free(root);
    ASSERT_TRUE(read.has_value());
    int depth = 0;
    // Follows "in" from the root and counts the steps. With a bound of 3, 8 levels would be
    // written and 3 counted: the rest is cut off, and the list as a whole is still read.
    for (const PropertyValue* value = &*read; value->dictionary() && value->dictionary()->contains("in");
         value = &value->dictionary()->at("in"))
        ++depth;
    EXPECT_EQ(depth, PropertyListReader::kMaxDepth);
}

} // namespace
} // namespace tarvel::setup
