#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/JSONExporter.h"
#include "platform/html/HTMLContent.h"

namespace tarvel {
namespace {

using nlohmann::json;

json validDocument() {
    return json::parse(R"({
      "version": 3,
      "subscriptions": {
        "first": {"url": "https://www.a.example/feed", "type": "xml", "link": "https://a.example/",
                  "title": "A", "listed": true, "folders": ["News", "Tech", "News"], "extra": [1, 2]},
        "second": {"url": "https://a.example/feed", "type": "json", "link": null, "title": "A again",
                   "listed": false, "folders": []}
      },
      "starred": [
        {"id": "https://a.example/feed/1", "subscription": "https://www.a.example/feed", "published": 1700000000.25,
         "link": "https://a.example/1", "title": "One", "author": "Ann", "author_html": "<b>Ann</b>",
         "html": "<p>Hi</p>",
         "html_title": {"html": "One", "text": "One", "images": []},
         "html_content": {"html": "<img>", "text": "", "url": "https://a.example/1", "upSet": "ignored",
                          "images": [{"html": "<img>", "main": "tarvel-https://a.example/i.png",
                                      "sources": ["tarvel-https://a.example/i.png"], "save": true}]}},
        {"id": "2", "subscription": "http://a.example/feed", "published": 5, "title": "Two", "html": ""}
      ]
    })");
}

TEST(JSONExporter, ReadsTheWholeDocument) {
    auto document = JSONExporter::JSON::decode(validDocument().dump());
    ASSERT_TRUE(document) << document.error().detail;

    ASSERT_EQ(document->subscriptions.size(), 2u); // same address, two records: the member names decide
    const auto& first = document->subscriptions.at("first");
    EXPECT_EQ(first.url, "https://www.a.example/feed");
    EXPECT_EQ(first.type, "xml");
    EXPECT_EQ(first.link, "https://a.example/");
    EXPECT_EQ(first.title, "A");
    EXPECT_TRUE(first.listed);
    EXPECT_EQ(first.folders, (std::set<std::string>{"News", "Tech"}));
    const auto& second = document->subscriptions.at("second");
    EXPECT_EQ(second.link, std::nullopt);
    EXPECT_FALSE(second.listed);
    EXPECT_TRUE(second.folders.empty());

    ASSERT_EQ(document->starred.size(), 2u);
    const auto& one = document->starred[0];
    EXPECT_EQ(one.itemExtId(), "https://a.example/feed/1");
    EXPECT_DOUBLE_EQ(one.publishedTime(), 1700000000.25);
    EXPECT_EQ(one.author, "Ann");
    EXPECT_EQ(one.author_html, "<b>Ann</b>");
    ASSERT_TRUE(one.html_title);
    EXPECT_EQ(one.html_title->text(), "One");
    ASSERT_TRUE(one.html_content);
    EXPECT_EQ(one.html_content->url(), "https://a.example/1");
    EXPECT_EQ(one.thumbnail(), "tarvel-https://a.example/i.png");

    const auto& two = document->starred[1];
    EXPECT_EQ(two.link, std::nullopt);
    EXPECT_EQ(two.author, std::nullopt);
    EXPECT_EQ(two.html_content, nullptr);
    EXPECT_EQ(two.thumbnail(), std::nullopt);
    EXPECT_EQ(one.feedExtId(), "a.example/feed"); // scheme and "www." make no difference
    EXPECT_EQ(two.feedExtId(), one.feedExtId());
}

TEST(JSONExporter, AnEmptyDocumentHoldsNothing) {
    auto document = JSONExporter::JSON::decode(R"({"subscriptions": {}, "starred": []})");
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->subscriptions.empty());
    EXPECT_TRUE(document->starred.empty());
}

TEST(JSONExporter, AWrongTypeAnywhereRejectsTheWholeDocument) {
    struct Case {
        std::string pointer; // the member to change, or remove when `value` is discarded
        json value;
        std::string detail;
    };
    const json remove = json(json::value_t::discarded);
    const Case cases[] = {
        {"/starred", remove, "starred is missing or not an array"},
        {"/subscriptions", json::array(), "subscriptions is missing or not an object"},
        {"/subscriptions/first", "https://a.example/feed", "subscriptions.first is not an object"},
        {"/subscriptions/first/url", remove, "subscriptions.first.url is missing"},
        {"/subscriptions/first/title", nullptr, "subscriptions.first.title is missing"},
        {"/subscriptions/first/listed", 1, "subscriptions.first.listed is not true or false"},
        {"/subscriptions/first/link", 7, "subscriptions.first.link is not a string"},
        {"/subscriptions/second/folders", "News", "subscriptions.second.folders is not an array"},
        {"/subscriptions/first/folders/1", 3, "subscriptions.first.folders[1] is not a string"},
        {"/starred/0/published", "1700000000", "starred[0].published is not a number"},
        {"/starred/1/published", true, "starred[1].published is not a number"},
        {"/starred/1/html", remove, "starred[1].html is missing"},
        {"/starred/0/author_html", json::object(), "starred[0].author_html is not a string"},
        {"/starred/0/html_title", "One", "starred[0].html_title: not an object"},
        {"/starred/0/html_content/images/0/save", "yes", "starred[0].html_content: an image needs"},
        {"/starred/1", json::array(), "starred[1] is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        json document = validDocument();
        json::json_pointer pointer(c.pointer);
        if (c.value.is_discarded())
            document[pointer.parent_pointer()].erase(pointer.back());
        else
            document[pointer] = c.value;
        auto decoded = JSONExporter::JSON::decode(document.dump());
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().domain, kJSONImportErrorDomain);
        EXPECT_EQ(decoded.error().message, "The file is not a valid import document.");
        EXPECT_EQ(decoded.error().detail.substr(0, c.detail.size()), c.detail);
    }
    for (const char* text : {"", "{\"subscriptions\": {}, \"starred\": [", "[]", "\"text\"",
                             "{\"subscriptions\": {}, \"starred\": [], \"x\": \"\xFF\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(JSONExporter::JSON::decode(text));
    }
    // Nesting is refused before a tree is built: 10 million arrays would take most of a gigabyte.
    const std::string deep = "{\"subscriptions\": {}, \"starred\": [], \"x\": " + std::string(10'000'000, '[') +
                             std::string(10'000'000, ']') + "}";
    const auto refused = JSONExporter::JSON::decode(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail, "nested deeper than 64 levels");
    json nested = validDocument();
    nested["x"] = json::parse(std::string(60, '[') + "\"[{\"" + std::string(60, ']')); // brackets in a string
    EXPECT_TRUE(JSONExporter::JSON::decode(nested.dump()));
}

} // namespace
} // namespace tarvel
