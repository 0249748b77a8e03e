/*
 * Tests the value types below the stores without a backend: which keys a record would send, how a
 * change token survives as bytes, and how error codes and their details are read. Reading
 * something of the wrong type or shape has to give an empty result, not a converted value.
 */
#include <gtest/gtest.h>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"

namespace tarvel::cloud {
namespace {

TEST(Record, OnlyKeysSetSinceMadeAreSentAndWrongTypesReadAsAbsent) {
    Record record("RLItem", {"a", ZoneId{"ReadLater/default"}});
    record.set("unread", std::int64_t{1});
    record.set("title", std::string("T"));
    record.set("tags", std::vector<std::string>{"Work"});
    record.remove("title");
    // Removing a key that was not set has no effect and does not show up among the changed keys.
    record.remove("never-set");
    EXPECT_EQ(record.changedKeys(), (std::set<std::string, std::less<>>{"tags", "unread"}));
    EXPECT_EQ(record.value("title"), nullptr);
    EXPECT_EQ(record.integer("unread"), 1);
    // An integer does not read as a double, although a query's comparison does treat the two as
    // equal when their values are.
    EXPECT_EQ(record.number("unread"), std::nullopt);
    EXPECT_EQ(record.string("tags"), std::nullopt);
    EXPECT_EQ(record.strings("tags"), (std::vector<std::string>{"Work"}));

    // Built from the same fields, but as something the store already holds, so nothing counts as
    // changed.
    const Record stored = Record::stored("RLItem", record.id(), "tag-1", record.fields());
    EXPECT_TRUE(stored.changedKeys().empty());

    // Keys set in order, then one again and one before them, read as set.
    Record ordered("RLItem", {"b", ZoneId{"ReadLater/default"}});
    ordered.set("link", std::string("L"));
    ordered.set("unread", std::int64_t{1});
    ordered.set("link", std::string("M"));
    // The defaulted key sorts before the others and counts as a field, but it is not among the
    // changed keys.
    ordered.setDefault("author", std::string("A"));
    EXPECT_EQ(ordered.string("link"), "M");
    EXPECT_EQ(ordered.fields().size(), 3u);
    EXPECT_EQ(ordered.changedKeys(), (std::set<std::string, std::less<>>{"link", "unread"}));
    // The target already has an author, so the default yields to it, while the changed link is
    // written in.
    std::map<std::string, FieldValue, std::less<>> onto{{"author", std::string("Stored")}};
    ordered.mergeInto(onto);
    EXPECT_EQ(std::get<std::string>(onto.at("author")), "Stored");
    EXPECT_EQ(std::get<std::string>(onto.at("link")), "M");
}

TEST(ChangeToken, BytesRoundTripAndAnythingElseIsRefused) {
    const ChangeToken token{ZoneId{"ReadLater/default"}, 0x1234567890abcdefull, 42};
    const std::string bytes = token.bytes();
    EXPECT_EQ(ChangeToken::fromBytes(bytes), token);
    // A server's own sequence text, as a remote store hands it out, comes back whole.
    const ChangeToken remote{ZoneId{"Cloud/default"}, 7, 12, "12-g1AAAAB4eJzLYWBgYMpgTmHgz8tPSTV0MDQy"};
    const std::string remoteBytes = remote.bytes();
    EXPECT_EQ(ChangeToken::fromBytes(remoteBytes), remote);

    std::string flipped = bytes;
    // Flips the lowest bit of the middle byte and keeps the length, so a length check alone would
    // not notice it.
    flipped[flipped.size() / 2] ^= 0x01;
    std::string longer = bytes + "x";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The overlong case swaps the four bytes at positions 38 to 41 for a length far beyond the
    // token's end. The 13 in its sum is the length of "Cloud/default", so a different zone name
    // there would move the position. The explicit count of 4 keeps the final zero byte, where the
    // string would otherwise end.
    const Case refused[] = {
        {"empty", ""},
        {"truncated", bytes.substr(0, bytes.size() - 1)},
        {"one bit changed", flipped},
        {"trailing byte", longer},
        {"server sequence cut short", remoteBytes.substr(0, remoteBytes.size() - 5)},
        {"server sequence longer than the token",
         remoteBytes.substr(0, 5 + 4 + 13 + 16) + std::string("\xff\xff\xff\x00", 4) + remoteBytes.substr(42)},
        {"base64 of something else", "YnBsaXN0MDDUAQIDBAUGBwpYJHZlcnNpb24="},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChangeToken::fromBytes(c.bytes), std::nullopt);
    }
}

TEST(CloudError, CodesCarryTheirNamesAndUserInfoReadsTyped) {
    EXPECT_EQ(codeName(1), "internalError");
    EXPECT_EQ(codeName(21), "changeTokenExpired");
    EXPECT_EQ(codeName(27), "limitExceeded");
    EXPECT_EQ(codeName(36), "accountTemporarilyUnavailable");
    // 0 and 37 have no name and give empty text, so an unknown code from outside can be looked up
    // too.
    EXPECT_EQ(codeName(0), "");
    EXPECT_EQ(codeName(37), "");

    EXPECT_EQ(CloudError::retryAfter(CloudErrorCode::requestRateLimited, 2).retryAfterSeconds(), 2.0);
    EXPECT_EQ(CloudError::limitExceeded(true).serverErrorDescription(), "record too large");
    EXPECT_EQ(CloudError::limitExceeded(false).serverErrorDescription(), std::nullopt);
    // Detail values can hold more than one type, so each reader checks what it finds: the integer
    // 5 is not turned into the text "5", and "soon" is not read as 0 seconds.
    CloudError odd = CloudError::make(CloudErrorCode::limitExceeded);
    odd.userInfo.emplace(kServerErrorDescriptionKey, std::int64_t{5});
    odd.userInfo.emplace(kRetryAfterKey, std::string("soon"));
    EXPECT_EQ(odd.serverErrorDescription(), std::nullopt); // not text
    EXPECT_EQ(odd.retryAfterSeconds(), std::nullopt);      // not a number
}

} // namespace
} // namespace tarvel::cloud
