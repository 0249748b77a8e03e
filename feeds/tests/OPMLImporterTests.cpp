#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/OPMLImporter.h"
#include "feeds/tests/FakeFileChooser.h"

namespace tarvel {
namespace {

using Answers = std::vector<std::optional<std::filesystem::path>>;

TEST(OPMLImporter, HandsOnTheChosenFileOrNothingOnce) {
    for (std::optional<std::filesystem::path> chosen :
         {std::optional<std::filesystem::path>("/home/u/subs.opml"), std::optional<std::filesystem::path>()}) {
        SCOPED_TRACE(chosen ? chosen->string() : "cancelled");
        test::FakeFileChooser chooser;
        Answers answers;
        auto importer = OPMLImporter::create(nullptr, [&](auto path) { answers.push_back(path); });
        importer->run(chooser);

        ASSERT_EQ(chooser.requests.size(), 1u);
        const auto& request = chooser.requests.front();
        EXPECT_FALSE(request.save);
        EXPECT_EQ(request.options.allowedFileTypes, (std::vector<std::string>{"opml", "xml"}));
        EXPECT_TRUE(request.options.allowsOtherFileTypes);
        EXPECT_EQ(request.options.title, "Import Subscriptions");
        EXPECT_TRUE(answers.empty()); // nothing until the user answers

        chooser.answer(chosen);
        EXPECT_EQ(answers, Answers{chosen});
    }
}

TEST(OPMLImporter, AReleasedImporterIgnoresALateAnswer) {
    test::FakeFileChooser chooser;
    int calls = 0;
    auto importer = OPMLImporter::create(nullptr, [&](auto) { ++calls; });
    importer->run(chooser);
    importer.reset();
    chooser.answer(std::filesystem::path("/home/u/subs.opml"));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace tarvel
