#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/ObjectData.h"
#include "store/ObjectDataViews.h"
#include "store/StoreSchema.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Database;
using Views = ObjectDataViews;

// An account with its data list in a fresh database; the tests read and write it on this thread.
class ObjectDataViewsTest : public testing::Test {
protected:
    void SetUp() override {
        auto opened = Database::open(
            {.path = m_dir.path() / kDatabaseFileName, .schemaVersion = kSchemaVersion, .types = storeTypes()});
        ASSERT_TRUE(opened.has_value());
        m_db = *opened;
        m_db->write([&] {
            auto user = std::make_shared<User>();
            user->setId("Local/1");
            ASSERT_TRUE(m_db->add(user).has_value());
        });
        m_user = m_db->object<User>("Local/1");
    }

    // Elements appended as they are, duplicates included.
    void store(std::initializer_list<std::pair<std::string, std::optional<std::string>>> elements) {
        m_db->write([&] {
            for (const auto& [key, value] : elements) {
                auto element = std::make_shared<ObjectData>();
                element->setKey(key);
                element->setValue(value);
                m_user->data().append(element);
            }
        });
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> elements() const {
        std::vector<std::pair<std::string, std::optional<std::string>>> result;
        for (const auto& element : m_user->data())
            result.emplace_back(element->key(), element->value());
        return result;
    }
    void write(const std::function<void()>& block) { m_db->write(block); }

    test::TempDir m_dir;
    std::shared_ptr<Database> m_db;
    std::shared_ptr<User> m_user;
};

TEST_F(ObjectDataViewsTest, ReadsTheTextAsEachKindOrAsAbsent) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
        std::optional<Views::StringArray> array;
        std::optional<Views::StringDictionary> dictionary;
    };
    const Case cases[] = {
        {std::nullopt, {}, {}, {}, {}},
        {"", {}, {}, {}, {}},
        {"abc", {}, {}, {}, {}},
        {"5", 5, 5.0, {}, {}},
        {"+5", 5, 5.0, {}, {}},
        {"-12", -12, -12.0, {}, {}},
        {"+-5", {}, {}, {}, {}},
        {" 5", {}, {}, {}, {}},
        {"5 ", {}, {}, {}, {}},
        {"1e3", {}, 1000.0, {}, {}},
        {"2.5", {}, 2.5, {}, {}},
        {"9223372036854775808", {}, 9223372036854775808.0, {}, {}},
        {"[]", {}, {}, Views::StringArray{}, {}},
        {"{}", {}, {}, {}, Views::StringDictionary{}},
        {R"(["a","b"])", {}, {}, Views::StringArray{"a", "b"}, {}},
        {"[1,2]", {}, {}, {}, {}},
        {R"({"k":"v"})", {}, {}, {}, Views::StringDictionary{{"k", "v"}}},
        {R"({"k":1})", {}, {}, {}, {}},
        {R"(["a")", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        ObjectData data; // unmanaged: its value lives in memory
        data.setValue(c.text);
        EXPECT_EQ(Views::stringValue(data), c.text);
        EXPECT_EQ(Views::intValue(data), c.integer);
        EXPECT_EQ(Views::stringArray(data), c.array);
        EXPECT_EQ(Views::stringDictionary(data), c.dictionary);
        write([&] {
            m_user->data().removeAll();
            auto element = std::make_shared<ObjectData>();
            element->setKey("k");
            element->setValue(c.text);
            m_user->data().append(element);
        });
        EXPECT_EQ(Views::doubleValue("k", m_user->data()), c.number);
        EXPECT_EQ(Views::integer("k", m_user->data()), c.integer);
    }
}

TEST_F(ObjectDataViewsTest, TheFirstElementWithTheKeyAnswersAndIsTheOneWritten) {
    store({{"since", "1"}, {"other", "x"}, {"since", "2"}});
    EXPECT_EQ(Views::integer("since", m_user->data()), 1);
    write([&] { Views::setInteger(3, "since", m_user->data()); });
    EXPECT_EQ(elements(), (decltype(elements()){{"since", "3"}, {"other", "x"}, {"since", "2"}}));
    write([&] { Views::setDataValue(std::nullopt, "since", m_user->data()); }); // cleared, kept in place
    EXPECT_EQ(elements(), (decltype(elements()){{"since", std::nullopt}, {"other", "x"}, {"since", "2"}}));
    EXPECT_EQ(Views::dataValue("since", m_user->data()), std::nullopt);
    write([&] { Views::setDouble(2.5, "since", m_user->data()); }); // a later write reuses it
    EXPECT_EQ(elements().front(), (std::pair<std::string, std::optional<std::string>>{"since", "2.5"}));
}

TEST_F(ObjectDataViewsTest, WritesTheTextForms) {
    write([&] {
        auto data = m_user->data();
        Views::setDouble(5, "five", data);
        Views::setDouble(0.1, "tenth", data);
        Views::setDouble(1e9, "billion", data);
        Views::setDouble(-0.25, "negative", data);
        Views::setInteger(-7, "int", data);
        Views::setDataValue("plain", "string", data);
        Views::setStringArray({"a", "b/c", "\"q\""}, "array", data);
        Views::setStringDictionary({{"etag", "x"}, {"type", "rss"}}, "headers", data);
        Views::setDictionaryEntry("type", "atom", "headers", data);
        Views::setDictionaryEntry("etag", std::nullopt, "headers", data);
        Views::setStringArray({"bad \xff"}, "unencodable", data);
    });
    auto stored = elements();
    ASSERT_EQ(stored.size(), 9u);
    EXPECT_EQ(stored[0].second, "5.0");
    EXPECT_EQ(stored[1].second, "0.1");
    EXPECT_EQ(stored[2].second, "1000000000.0");
    EXPECT_EQ(stored[3].second, "-0.25");
    EXPECT_EQ(stored[4].second, "-7");
    EXPECT_EQ(stored[5].second, "plain");
    EXPECT_EQ(nlohmann::json::parse(*stored[6].second), nlohmann::json({"a", "b/c", "\"q\""}));
    EXPECT_EQ(stored[6].second->find(' '), std::string::npos); // compact
    EXPECT_EQ(stored[7].second, R"({"type":"atom"})");
    EXPECT_EQ(stored[8], (std::pair<std::string, std::optional<std::string>>{"unencodable", std::nullopt}));
    EXPECT_EQ(Views::doubleValue("billion", m_user->data()), 1e9);
    EXPECT_EQ(Views::stringArray("array", m_user->data()), (Views::StringArray{"a", "b/c", "\"q\""}));
}

// A setter on a stored object outside a write transaction stops the program, so running these outside one proves
// that an unchanged value writes nothing.
TEST_F(ObjectDataViewsTest, AnUnchangedValueTouchesNothing) {
    store({{"newest", "5.0"}, {"since", "42"}, {"tags", R"(["a"])"}, {"headers", R"({"k":"v"})"}, {"junk", "abc"}});
    auto data = m_user->data();
    Views::setDouble(5, "newest", data);
    Views::setInteger(42, "since", data);
    Views::setDataValue("42", "since", data);
    Views::setStringArray({"a"}, "tags", data);
    Views::setStringDictionary({{"k", "v"}}, "headers", data);
    Views::setDictionaryEntry("k", "v", "headers", data);
    Views::setDouble(std::nullopt, "never-stored", data);
    Views::setDouble(std::nullopt, "junk", data); // reads as no double already: the letters stay
    Views::setInteger(std::nullopt, "junk", data);
    EXPECT_EQ(elements().size(), 5u);
    EXPECT_EQ(Views::dataValue("junk", data), "abc");

    write([&] { Views::setDouble(2.5, "junk", data); });
    EXPECT_EQ(Views::dataValue("junk", data), "2.5");
}

TEST_F(ObjectDataViewsTest, StreamsKeepTheirValuesTheSameWay) {
    write([&] {
        // Written and read before the stream is stored, then carried into the store with it.
        auto stream = std::make_shared<Stream>();
        stream->setId("Local/1/Feed/f");
        Views::setDataValue("xml", "type", stream->data());
        Views::setDataValue("json", "type", stream->data());
        EXPECT_EQ(Views::dataValue("type", stream->data()), "json");
        ASSERT_TRUE(m_db->add(stream).has_value());
        Views::setDouble(1700000000.5, "newest", stream->data());
    });
    auto stream = m_db->object<Stream>("Local/1/Feed/f");
    EXPECT_EQ(Views::doubleValue("newest", stream->data()), 1700000000.5);
    EXPECT_EQ(Views::dataValue("type", stream->data()), "json");
    EXPECT_EQ(stream->data().count(), 2u);
    EXPECT_EQ(Views::doubleValue("newest", m_user->data()), std::nullopt);
}

} // namespace
} // namespace tarvel
