#pragma once

#include <filesystem>

#include "feeds/CoreFeedParser.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::bench_fixture {

// Hands each entry of every feed document in the shared test documents to `take`, as the feeds give them; none when
// the documents are missing.
template <typename Take> void forEachRealEntry(Take take) {
    const auto folder = test::fixturePath("feeds");
    if (!std::filesystem::is_directory(folder))
        return;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const auto extension = file.path().extension();
        const auto kind = extension == ".json" ? CoreFeedParser::DocumentKind::json : CoreFeedParser::DocumentKind::xml;
        if (extension != ".json" && extension != ".rss" && extension != ".atom" && extension != ".xml" &&
            extension != ".rdf")
            continue;
        auto parsed = CoreFeedParser::parseDocument(test::fileBytes(file.path()), "https://example.com/feed", {}, kind);
        if (!parsed || !parsed->feed.items)
            continue;
        for (const auto& entry : *parsed->feed.items)
            take(entry);
    }
}

} // namespace tarvel::bench_fixture
