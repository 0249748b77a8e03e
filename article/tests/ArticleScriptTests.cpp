/*
 * Runs the article page's script in a real web view and checks two of its entry points, the feed
 * list and the reading aid. Each test starts from a page of its own, with article.js inlined in
 * the head of an otherwise empty document, so the tarvel object exists once loading has finished.
 * Calls into the page are asynchronous: a test hands over a script, keeps the main loop turning
 * until the callback has filled an optional, then compares the JSON that came back. The first test
 * feeds HTML in as data, while the second changes the live body and reads it back.
 */
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/ArticleScriptEvaluator.h"
#include "feeds/Reader_FeedDiscovery.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/webkit/WebContext.h"
#include "platform/webkit/WebKitPage.h"

namespace tarvel {
namespace {

using Reader::FeedLink;

// A file that cannot be opened records a failure and gives empty text, so the test goes on and its
// later checks fail too. Binary mode keeps the bytes as they are on disk.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// With the variable unset the path is relative to the working directory, so the tests then have to
// be started from the source root.
std::filesystem::path sourcePath(const std::string& name) {
    const char* source = std::getenv("TARVEL_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / name;
}

// The article page's script in a real web view, never shown, as the program runs it.
class ArticleScriptTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        // Static, so the directory's object outlives every test of the suite and TARVEL_HOME keeps
        // naming it.
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void SetUp() override {
        page = platform::WebKitPage::create(platform::WebContext::article(), "3.1");
        bool finished = false;
        page->onLoadChanged = [&](platform::LoadEvent event) {
            // Once set, the flag stays set, whatever load events follow.
            finished = finished || event == platform::LoadEvent::finished;
        };
        page->loadHtml("<html><head><script>" + readFile(sourcePath("article/resources/article.js")) +
                           "</script></head><body></body></html>",
                       "http://127.0.0.1/");
        ASSERT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60)));
        // The handler holds a reference to the local flag, so it is taken off before that variable
        // goes away.
        page->onLoadChanged = nullptr;
    }
    // Gives nullopt, with a recorded failure, both when no answer comes in time and when the
    // evaluation reports an error. A page without feeds is a different result: an empty list.
    std::optional<std::vector<FeedLink>> feeds(const std::string& url, const std::string& html) {
        const auto script = pageFunctionCall("tarvel.feeds", nlohmann::json{{"url", url}, {"html", html}});
        EXPECT_TRUE(script);
        std::optional<Result<nlohmann::json>> answer;
        page->evaluate(*script, "", [&](Result<nlohmann::json> value) { answer = std::move(value); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        if (!answer || !*answer) {
            ADD_FAILURE() << (answer ? answer->error().detail : "no answer");
            return std::nullopt;
        }
        return Reader::feedLinks(**answer);
    }

    std::shared_ptr<platform::WebKitPage> page;
};

TEST_F(ArticleScriptTest, FeedsListsThePagesFeedLinks) {
    // A real page with two feeds linked relative to the site.
    EXPECT_EQ(
        feeds("https://www.theatlantic.com/entertainment/coco/", readFile(test::fixturePath("feeds/coco.html"))),
        (std::vector<FeedLink>{
            {.title = "The Atlantic", .href = "https://www.theatlantic.com/feed/all/", .type = "application/rss+xml"},
            {.title = "Best of The Atlantic",
             .href = "https://www.theatlantic.com/feed/best-of/",
             .type = "application/rss+xml"},
        }));
    // Without a title of its own a link takes the page's.
    EXPECT_EQ(feeds("https://daringfireball.net/", readFile(test::fixturePath("feeds/DaringFireball.html"))),
              (std::vector<FeedLink>{{.title = "Daring Fireball",
                                      .href = "https://daringfireball.net/feeds/main",
                                      .type = "application/atom+xml"}}));
    // The base element moves relative addresses; a script address, an untyped link and a repeat are left out, and
    // the page's scripts never run.
    EXPECT_EQ(feeds("https://a.example/post",
                    "<head><base href=\"https://cdn.example/site/\"><title>T</title>"
                    "<link rel=\"alternate feed\" type=\"application/rss+xml\" href=\"rss.xml\">"
                    "<link rel=alternate type=application/rss+xml href=\"https://cdn.example/site/rss.xml\">"
                    "<link rel=alternate type=application/rss+xml href=\"javascript:alert(1)\">"
                    "<link rel=alternate href=\"/untyped\">"
                    "<script>window.ran = true;</script></head>"),
              (std::vector<FeedLink>{
                  {.title = "T", .href = "https://cdn.example/site/rss.xml", .type = "application/rss+xml"}}));
    // The comparison with true makes the script answer false, not undefined, when the variable was
    // never set.
    std::optional<Result<nlohmann::json>> ran;
    page->evaluate("window.ran === true", "", [&](Result<nlohmann::json> value) { ran = std::move(value); });
    ASSERT_TRUE(test::runMainUntil([&] { return ran.has_value(); }, std::chrono::seconds(60)));
    // A failed evaluation becomes JSON null here. Null is not equal to false, so an error cannot
    // pass for "the script did not run".
    EXPECT_EQ(ran->value_or(nlohmann::json()), nlohmann::json(false));
}

TEST_F(ArticleScriptTest, TheReadingAidBoldsWordBeginningsAndSwitchingOffRestoresTheText) {
    // Gives JSON null when there is no answer or an error, which equals none of the values
    // expected below.
    const auto run = [&](const std::string& script) {
        std::optional<Result<nlohmann::json>> answer;
        page->evaluate(script, "", [&](Result<nlohmann::json> value) { answer = std::move(value); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, std::chrono::seconds(60)));
        return answer && *answer ? **answer : nlohmann::json();
    };
    const std::string original = "<p>Hello, world! 2024 <a href=\"x\">Tom &amp; Jerry</a></p>"
                                 "<pre>keep this</pre><p>Привет мир</p>";
    // dump() turns the HTML into a quoted string literal with its inner quotes escaped. The
    // closing "true" gives the script a plain value to answer with.
    run("document.body.innerHTML = " + nlohmann::json(original).dump() + "; true");
    run("tarvel.setBionic(true); true");
    // Three letters give two bold ones (Tom, мир), five give four (Hello, world, Jerry) and six
    // give four (Привет). The number, the punctuation and the pre block stay as they were.
    EXPECT_EQ(run("document.body.innerHTML"),
              "<p><b class=\"tarvel-bionic\">Hell</b>o, <b class=\"tarvel-bionic\">worl</b>d! 2024 "
              "<a href=\"x\"><b class=\"tarvel-bionic\">To</b>m &amp; <b class=\"tarvel-bionic\">Jerr</b>y</a></p>"
              "<pre>keep this</pre><p><b class=\"tarvel-bionic\">Прив</b>ет <b class=\"tarvel-bionic\">ми</b>р</p>");
    run("tarvel.setBionic(true); true");
    EXPECT_EQ(run("document.querySelectorAll('b.tarvel-bionic').length"), 6) << "switching on twice bolds once";
    run("tarvel.setBionic(false); true");
    EXPECT_EQ(run("document.body.innerHTML"), original);
    // innerHTML looks the same whether or not a text is split into several nodes, so the nodes are
    // counted: one text and one link. Bold parts merely unwrapped would leave "Hell", "o, ",
    // "worl" and "d! 2024 " beside the link, five in all.
    EXPECT_EQ(run("document.body.firstChild.childNodes.length"), 2) << "the text is one node again";
    EXPECT_EQ(run("document.documentElement.classList.contains('bionic')"), false);
}

} // namespace
} // namespace tarvel
