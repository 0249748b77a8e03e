#include <gtest/gtest.h>

#include "feeds/ExportedLink.h"
#include "feeds/LocalFile.h"
#include "feeds/tests/FakeFileChooser.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel {
namespace {

TEST(ExportedLink, EncodesTheLinksInOrderWithoutTheLinkless) {
    struct Case {
        const char* name;
        std::vector<ExportedLink> links;
        std::string document;
    };
    const Case cases[] = {
        {"empty", {}, "[]"},
        {"all without a link", {{std::nullopt, {"x"}, true, 1}}, "[]"},
        {"mixed",
         {{"https://a.example/1", {"read", "\"quoted\""}, true, 1700000000.25},
          {std::nullopt, {}, false, 2},
          {"https://b.example/?q=1&r=2", {}, false, 0}},
         R"([{"link":"https://a.example/1","tags":["read","\"quoted\""],"starred":true,"date":1700000000.25},)"
         R"({"link":"https://b.example/?q=1&r=2","tags":[],"starred":false,"date":0.0}])"},
        {"malformed text",
         {{"https://a.example/\xFF", {}, false, 1}},
         "[{\"link\":\"https://a.example/\xEF\xBF\xBD\",\"tags\":[],\"starred\":false,\"date\":1.0}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportedLink::encode(c.links), c.document);
    }
}

TEST(ExportedLink, SavesTheDocumentWhereTheUserChooses) {
    test::TempDir folder;
    test::FakeFileChooser chooser;
    std::optional<Result<bool>> result;
    saveExportedLinks(chooser, "ReadLater.json", "[]", [&](Result<bool> saved) { result = std::move(saved); });
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_TRUE(chooser.requests.front().save);
    EXPECT_EQ(chooser.requests.front().options.suggestedName, "ReadLater.json");
    EXPECT_EQ(chooser.requests.front().options.allowedFileTypes, std::vector<std::string>{"json"});
    chooser.answer(folder.path() / "ReadLater.json");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, true);
    EXPECT_EQ(readLocalFile((folder.path() / "ReadLater.json").string()).value_or(""), "[]");
}

} // namespace
} // namespace tarvel
