#include <string>

#include <gtest/gtest.h>

#include "platform/oauth/OAuthSignature.h"

namespace tarvel::platform {
namespace {

// RFC 5849, section 3.4.1.1: query, protocol and form-body parameters, repeated names and encoded characters.
TEST(OAuthSignature, SignsTheRfc5849BaseStringExample) {
    const OAuthParameters parameters = {
        {"oauth_consumer_key", "9djdj82h48djs9d2"},
        {"oauth_token", "kkk9d7dh3k39sjv7"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131201"},
        {"oauth_nonce", "7d8f3e4a"},
        {"c2", ""},
        {"a3", "2 q"},
    };
    const auto base =
        OAuthSignature::baseString("post", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", parameters);
    ASSERT_TRUE(base);
    EXPECT_EQ(*base, "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
                     "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_"
                     "signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
    EXPECT_EQ(OAuthSignature::sign(OAuthSignatureMethod::hmacSHA1, *base, "j49sk3j29djd", "dh893hdasih9"),
              "r6/TJjbCOr97/+UU0NsvSne7s5g=");
}

// RFC 5849, section 1.2: the three signed requests of the printing service's sign-in.
TEST(OAuthSignature, AuthorizationHeadersOfTheRfc5849Walkthrough) {
    struct Case {
        const char* name;
        const char* method;
        const char* url;
        OAuthCredential credential;
        OAuthParameters extras;
        const char* nonce;
        const char* timestamp;
        const char* signature;
    };
    const OAuthCredential consumer{.consumerKey = "dpf43f3p2l4k3l03",
                                   .consumerSecret = "kd94hf93k423kf44",
                                   .version = OAuthCredential::Version::oauth1};
    auto temporary = consumer;
    temporary.oauthToken = "hh5s93j4hdidpola";
    temporary.oauthTokenSecret = "hdhd0244k9j7ao03";
    auto token = consumer;
    token.oauthToken = "nnch734d00sl2jdk";
    token.oauthTokenSecret = "pfkkdhi9sl3r4s00";
    const Case cases[] = {
        {"request token",
         "POST",
         "https://photos.example.net/initiate",
         consumer,
         {{"oauth_callback", "http://printer.example.com/ready"}},
         "wIjqoS",
         "137131200",
         "74KNZJeDHnMBp0EMJ9ZHt%2FXKycU%3D"},
        {"access token",
         "POST",
         "https://photos.example.net/token",
         temporary,
         {{"oauth_verifier", "hfdp7dh39dks9884"}},
         "walatlh",
         "137131201",
         "gKgrFCywp7rO0OXSjdot%2FIHF7IU%3D"},
        {"resource",
         "GET",
         "http://photos.example.net/photos?file=vacation.jpg&size=original",
         token,
         {},
         "chapoH",
         "137131202",
         "MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header =
            OAuthSignature::authorizationHeader(c.credential, c.method, c.url, {}, c.extras, c.nonce, c.timestamp);
        ASSERT_TRUE(header) << header.error().detail;
        EXPECT_EQ(header->rfind("OAuth ", 0), 0u);
        EXPECT_NE(header->find(std::string("oauth_signature=\"") + c.signature + "\""), std::string::npos) << *header;
        EXPECT_NE(header->find("oauth_consumer_key=\"dpf43f3p2l4k3l03\""), std::string::npos);
        EXPECT_EQ(header->find("oauth_token=") != std::string::npos, !c.credential.oauthToken.empty());
        // Secrets are keys, never part of the header.
        EXPECT_EQ(header->find(c.credential.consumerSecret), std::string::npos);
    }
    const auto first = OAuthSignature::authorizationHeader(consumer, "POST", "https://photos.example.net/initiate", {},
                                                           cases[0].extras, "wIjqoS", "137131200");
    EXPECT_NE(first->find("oauth_callback=\"http%3A%2F%2Fprinter.example.com%2Fready\""), std::string::npos);
}

TEST(OAuthSignature, BaseStringAddressIsNormalised) {
    struct Case {
        const char* url;
        const char* base;
    };
    const Case cases[] = {
        {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "GET&http%3A%2F%2Fexample.com%2Fr%2520v%2FX&id%3D123"},
        {"https://www.example.net:8080/?q=1", "GET&https%3A%2F%2Fwww.example.net%3A8080%2F&q%3D1"},
        {"https://example.net:443", "GET&https%3A%2F%2Fexample.net%2F&"},
        {"http://example.net/a?b=x+y&c", "GET&http%3A%2F%2Fexample.net%2Fa&b%3Dx%2520y%26c%3D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(OAuthSignature::baseString("GET", c.url, {}), c.base);
    }
    EXPECT_FALSE(OAuthSignature::baseString("GET", "no address", {}));
}

TEST(OAuthSignature, PlaintextAndRsaMethods) {
    EXPECT_EQ(OAuthSignature::sign(OAuthSignatureMethod::plaintext, "ignored", "kd94hf93k423kf44", "a&b c"),
              "kd94hf93k423kf44&a%26b%20c");
    OAuthCredential rsa{.consumerKey = "k",
                        .version = OAuthCredential::Version::oauth1,
                        .signatureMethod = OAuthSignatureMethod::rsaSHA1};
    const auto header = OAuthSignature::authorizationHeader(rsa, "GET", "https://example.net/", {});
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().code, OAuthErrorCode::configuration);
}

TEST(OAuthParameters, PercentEncodingAndFormsRoundTrip) {
    struct Case {
        const char* text;
        const char* encoded;
    };
    const Case cases[] = {
        {"Ladies + Gentlemen", "Ladies%20%2B%20Gentlemen"},
        {"Dogs, Cats & Mice", "Dogs%2C%20Cats%20%26%20Mice"},
        {"-._~azAZ09", "-._~azAZ09"},
        {"\xE2\x98\x83", "%E2%98%83"},
        {"a=b?c/d", "a%3Db%3Fc%2Fd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(oauthPercentEncoded(c.text), c.encoded);
        const auto parsed = oauthParsedForm(oauthFormEncoded({{"k", c.text}}));
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].second, c.text);
    }
    EXPECT_EQ(oauthParsedForm("a=1&&b&c=%zz&d=x+y"),
              (OAuthParameters{{"a", "1"}, {"b", ""}, {"c", "%zz"}, {"d", "x y"}}));
}

} // namespace
} // namespace tarvel::platform
