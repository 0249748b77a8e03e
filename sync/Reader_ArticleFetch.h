#pragma once

#include <functional>
#include <string>

namespace tarvel {

namespace Reader {

// The readable-page download of one article: fetches its link's page, converts it and, on the writer, fills the
// article's full content, title and thumbnail in place of the read-later placeholder; with recordEdit it then
// records the content-changed edit and starts an edit-only sync. `done` runs once when the download ended, stored
// or not, on any thread. The page fetch installs the real one at launch; tests install doubles.
using ArticleFetcher = std::function<void(std::string itemId, bool recordEdit, std::function<void()> done)>;

void installArticleFetcher(ArticleFetcher fetcher); // nullptr: none
// Starts the download through the installed fetcher; without one nothing is fetched and `done` runs at once.
// Thread: any (the fetcher is read under a lock).
void fetchArticle(std::string itemId, bool recordEdit, std::function<void()> done);

} // namespace Reader
} // namespace tarvel
