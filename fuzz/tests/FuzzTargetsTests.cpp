#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/BrowserReading.h"
#include "fuzz/FuzzTargets.h"
#include "fuzz/TreeReading.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::fuzz {
namespace {

std::filesystem::path sourceRoot() {
    const char* source = std::getenv("TARVEL_SOURCE_DIR");
    return source ? std::filesystem::path(source) : std::filesystem::current_path();
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every input a fuzz run once crashed on is kept under fuzz/regressions/<target>/ and must now pass through its
// target; a folder without a target is a misfiled input.
TEST(FuzzTargets, ReplayEveryKeptRegressionInput) {
    const auto folder = sourceRoot() / "fuzz" / "regressions";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_directory())
            continue;
        const auto name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto* found = target(name);
        ASSERT_NE(found, nullptr) << "no fuzz target named " << name;
        for (const auto& input : std::filesystem::directory_iterator(entry.path())) {
            try {
                found->run(contentsOf(input.path()));
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << " " << input.path().filename().string() << ": " << e.what();
            }
        }
    }
}

// The seed corpus of the fuzz runs, the repository's own seeds and the real documents of the shared test data,
// passes through every target, so a target that cannot even take a real input fails here rather than in a fuzz run.
// One test a target: together they take over a minute under the sanitizers, which ctest can spread over its jobs.
class EveryTargetTakesTheSeedsAndTheRealDocuments : public testing::TestWithParam<std::string_view> {};

TEST_P(EveryTargetTakesTheSeedsAndTheRealDocuments, Each) {
    const auto* each = target(GetParam());
    ASSERT_NE(each, nullptr);
    const auto seeds = sourceRoot() / "fuzz" / "seeds";
    const auto shared = test::fixturePath("feeds");
    int documents = 0;
    for (const auto& folder : {seeds / "feeds", seeds / "html", seeds / "json", seeds / "opml", shared}) {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& input : std::filesystem::directory_iterator(folder)) {
            const auto bytes = contentsOf(input.path());
            ++documents;
            try {
                each->run(bytes);
            } catch (const std::exception& e) {
                ADD_FAILURE() << input.path().filename().string() << ": " << e.what();
            }
        }
    }
    EXPECT_GT(documents, 20);
}

std::vector<std::string_view> targetNames() {
    std::vector<std::string_view> names;
    for (const auto& each : targets())
        names.push_back(each.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(FuzzTargets, EveryTargetTakesTheSeedsAndTheRealDocuments, testing::ValuesIn(targetNames()),
                         [](const testing::TestParamInfo<std::string_view>& param) {
                             return std::string(param.param);
                         });

// The html target's check finds what a browser would run in cleaned markup, however the tokenizer is led there, and
// lets pass what only looks like it.
TEST(BrowserReading, FindsWhatABrowserWouldRun) {
    struct Case {
        std::string_view output;
        bool active;
        std::string_view input = "";
    };
    const Case cases[] = {
        {"<img ='x\" onerror=alert(1)//'>", true},
        {"<i/= on", true}, // cut off: a page it is shown in closes the tag
        {"<img src=x onerror=y", true},
        {"<a title=\"x\"onclick=y>", true},
        {"<img/src=a/ onerror=b>", true},
        {"<a href=\"&#106avascript:x\">", true},
        {"<a href=\"&#x0A;java&Tab;script:x\">", true},
        {"<iframe src=' data:text/html,x'></iframe>", true, "<iframe></iframe>"},
        {"<svg><animate attributeName=href values=\"0;javascript:x\"/></svg>", true},
        {"<SCRIPT>x</SCRIPT>", true},
        {"<iframe src=https://x/></iframe>", true},
        {"<svg><style><img src=x onerror=y></style></svg>", true}, // markup inside SVG's style
        {"<!--><img onerror=x>-->", true},
        // What a browser reads as a value, text or a comment.
        {"<img \xEF\xBF\xBD='x\" onerror=alert(1)//'>", false},
        {std::string_view("<img \0='x\" onerror=alert(1)//'>", 31), false},
        {"<img/src=a/onerror=b>", false},
        {"<a href=x\"onclick=y>", false},
        {"<textarea>&lt;img onerror=x></textarea>", false},
        {"<!-- <img onerror=x> -->", false},
        {"<a href=\"https://x/javascript:\" title=\"javascript:x\">", false},
        {"<iframe src=https://x/></iframe>", false, "<p><iframe src=https://x/ onload=y></iframe>"},
        // An iframe the input writes out where a browser reads text (an unclosed title) is the input's own; one made
        // of fragments or of references is not.
        {"<iframe></iframe>", false, "<body><title>x<iframe srcdoc=y></iframe>"},
        {"<iframe src=https://x/></iframe>", true, "<ifr<b>ame src=https://x/></iframe>"},
        {"<iframe src=https://x/></iframe>", true, "&lt;iframe src=https://x/&gt;&lt;/iframe&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output));
        EXPECT_EQ(activeMarkup(c.output, c.input).has_value(), c.active)
            << activeMarkup(c.output, c.input).value_or("");
    }
}

// The tree check finds what runs once a parser has built the output's elements, in HTML and inside SVG or MathML,
// references decoded and animation values read item by item, and lets pass what only looks like it.
TEST(TreeReading, FindsWhatRunsInTheParsedTree) {
    struct Case {
        std::string_view output;
        bool active;
    };
    const Case cases[] = {
        {"<p>a<scr ipt>x</scr>b</p><script>x</script>", true},
        {"<img src=x onerror=alert(1)>", true},
        {"<a href=\"java&#9;script:x\">", true},
        {"<a href=\" &#x6A;avascript:x\">", true},
        {"<svg><animate attributeName=href values=\"#a; javascript&colon;x\"/></svg>", true},
        {"<svg><set attributeName=href to=\"&#106;avascript:x\"/></svg>", true},
        {"<svg><a xlink:href=\"vbscript:x\"><text>t</text></a></svg>", true},
        {"<svg><animate attributeName=\"onclick\" to=\"alert(1)\"/></svg>", true},
        {"<img srcset=\"a.jpg 1x, &#x6A;avascript:x 2x\">", true},
        {"<video poster=\"javascript:x\"></video>", true},
        {"<iframe src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\"></iframe>", true},
        {"<iframe srcdoc=\"x\"></iframe>", true},
        {"<meta http-equiv=\"Refresh\" content=\"0;url=https://x/\"><p>t</p>", true},
        {"<base href=\"https://x/\">", true},
        {"<math><mi href=\"javascript:x\">x</mi></math>", true},
        // Read as the content of an SVG element, markup that HTML would keep as text.
        {"<style><a href=\"javascript:x\">x</a></style>", true},
        // Text, values and names that only look like it.
        {"&lt;script&gt;x&lt;/script&gt;", false},
        {"<a title=\"javascript:x\" href=\"https://x/javascript:\">t</a>", false},
        {"<a href=\"\xEF\xBF\xBDjavascript:x\">t</a>", false},
        {"<svg><animate attributeName=\"values\" values=\"java;script:x\"/></svg>", false},
        {"<img src=\"data:image/svg+xml,x\" alt=\"onload\">", false},
        {"<textarea>&lt;img src=x onerror=y&gt;</textarea>", false},
        {"<meta name=\"k\" content=\"v\"><meta http-equiv=\"refresh<svg\" content=\"0\">", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output));
        EXPECT_EQ(activeInTree(c.output).has_value(), c.active) << activeInTree(c.output).value_or("");
    }
}

} // namespace
} // namespace tarvel::fuzz
