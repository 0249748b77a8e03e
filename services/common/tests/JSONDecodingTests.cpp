#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/JSONDecoding.h"

namespace tarvel::services {
namespace {

TEST(JSONDecoding, IntegersMustBeIntegralAndFitInt64) {
    struct IntegerCase {
        const char* json;
        std::optional<std::int64_t> value;
    };
    const IntegerCase cases[] = {
        {"5", 5},
        {"5.0", 5},
        {"-3", -3},
        {"2.5", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", INT64_MIN},
        {"1e19", std::nullopt},
        {"\"5\"", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto value = int64Value(JSON::parse(c.json));
        EXPECT_EQ(value ? std::optional(*value) : std::nullopt, c.value);
    }
}

TEST(JSONDecoding, NullIsAbsentForOptionalKeysAndMissingForRequiredOnes) {
    const auto object = JSON::parse(R"({"a": null, "b": "x", "n": 1, "t": 1})");
    EXPECT_EQ(*optionalString(object, "a"), std::nullopt);
    EXPECT_EQ(*optionalString(object, "missing"), std::nullopt);
    EXPECT_EQ(*optionalString(object, "b"), "x");
    EXPECT_FALSE(requireString(object, "a"));
    EXPECT_FALSE(optionalString(object, "n")) << "a number is no text";
    EXPECT_FALSE(optionalBool(object, "t")) << "1 is no Boolean";
}

struct DecodedPair {
    std::string id;
    std::optional<std::int64_t> count;
};

Result<DecodedPair> decodePair(const JSON& value) {
    if (auto object = requireObject(value); !object)
        return fail(object.error());
    auto id = requireString(value, "id");
    if (!id)
        return fail(id.error());
    auto count = optionalInt64(value, "count");
    if (!count)
        return fail(count.error());
    return DecodedPair{*id, *count};
}

TEST(JSONDecoding, OneBadElementFailsTheListAndTheErrorSaysWhereNotWhat) {
    const auto good = JSON::parse(R"({"items": [{"id": "a"}, {"id": "b", "count": 2.0, "extra": [1]}]})");
    auto list = requireList(good, "items", decodePair);
    ASSERT_TRUE(list) << list.error().detail;
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].count, 2);

    const auto bad = JSON::parse(R"({"items": [{"id": "a"}, {"id": "secret-value", "count": 2.5}]})");
    auto refused = requireList(bad, "items", decodePair);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, kDecodingErrorDomain);
    EXPECT_EQ(refused.error().detail, "items[1].count: expected an integer");
    EXPECT_EQ(refused.error().message.find("secret"), std::string::npos);

    EXPECT_FALSE(decodeListBody(R"({"id": "a"})", decodePair)) << "an object where a list belongs";
    EXPECT_FALSE(decodeListBody("[{\"id\": \"a\"}", decodePair)) << "cut short";
    EXPECT_EQ(*optionalList(JSON::parse(R"({"items": null})"), "items", decodePair), std::nullopt);
}

TEST(JSONDecoding, MapsKeepEveryKeyAndNameAFailingEntryByPosition) {
    const auto good = JSON::parse(R"({"media": {"x1": {"id": "a"}, "y2": {"id": "b", "count": 3}}})");
    auto map = optionalMap(good, "media", decodePair);
    ASSERT_TRUE(map) << map.error().detail;
    ASSERT_TRUE(*map);
    ASSERT_EQ((*map)->size(), 2u);
    EXPECT_EQ((*map)->at("y2").count, 3);

    const auto bad = JSON::parse(R"({"media": {"a": {"id": "a"}, "secret-key": {"count": 1}}})");
    auto refused = optionalMap(bad, "media", decodePair);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "media[1].id: missing");

    EXPECT_FALSE(optionalMap(JSON::parse(R"({"media": []})"), "media", decodePair)) << "a list where a map belongs";
    EXPECT_EQ(*optionalMap(JSON::parse(R"({"media": null})"), "media", decodePair), std::nullopt);
}

} // namespace
} // namespace tarvel::services
