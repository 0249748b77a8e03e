#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The article content record (a flat map of texts built by the reading pane) and the values the viewer derives from
// it: the title block's lines, the link to open, the tweet test and the object the page receives. Pure functions;
// any thread.
namespace tarvel::ArticleContent {

using Record = std::map<std::string, std::string>;

namespace Key {
inline constexpr const char* id = "id";
inline constexpr const char* html = "html";
inline constexpr const char* title = "title";
inline constexpr const char* author = "author";
inline constexpr const char* feedTitle = "feedTitle";
inline constexpr const char* feedUrl = "feedUrl";
inline constexpr const char* link = "link";
inline constexpr const char* image = "image";
inline constexpr const char* date = "date";
inline constexpr const char* shortDate = "shortDate";
inline constexpr const char* readerHtml = "readerHtml";
inline constexpr const char* readerTitle = "readerTitle";
inline constexpr const char* enteringReader = "enteringReader";
} // namespace Key

inline constexpr std::string_view kGoogleHost = "google.com";

// `content` is the record shown, `titleContent` the one the title block is drawn from (ahead of it during a
// transition).
bool isTweet(const Record& content, const Record& titleContent, bool readerMode);
// A title-block value: empty for a Reddit feed outside reader mode, for a tweet, or when the record lacks the key.
std::string titleValue(const Record& titleContent, const std::string& key, bool readerMode, bool tweet);
std::string title(const Record& titleContent, bool readerMode, bool tweet,
                  const std::optional<std::string>& readerTitle);
// The link to open: a Google redirect gives the first "url" query item with a value, anything else stays as it is.
std::optional<std::string> link(const Record& content);

// The article HTML inside the Feedbin tweet header, or none when the record is no such tweet. Every value from the
// record is escaped, and only an http(s) link on the Twitter host qualifies.
std::optional<std::string> feedbinTweetHTML(const Record& content, const Record& titleContent, bool readerMode,
                                            bool twitterSignedIn);

// What the page receives: "html", "image" (null when absent), "link", "titleHeight" ("<n>px"), "id", and
// "enteringReader" when asked for. Values travel as JSON strings and the page sets them as text.
nlohmann::json pageContentObject(const Record& content, std::string html, const std::optional<std::string>& link,
                                 int titleHeight, bool enteringReader);

} // namespace tarvel::ArticleContent
