#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/journeys/ShownText.h"

namespace tarvel::test {
namespace {

// Texts that carry another platform's name but are never shown: identifiers that stored records, settings, peers
// and other programs keep byte for byte. An empty file holds anywhere.
struct Kept {
    std::string_view file;
    std::string_view text;
    bool prefix = false;
};
constexpr Kept kKept[] = {
    {"", "com.apple.", true},           // other browsers' application ids, which the share list looks for
    {"", "iCloud.com.tarvelapp", true}, // the cloud record containers' ids
    {"", "Keychain"},                   // the error domain of the secret store
    {"", "CoreKeychain.Item.KeychainError"},
    {"corekit/base/Fonts.h", "San Francisco"}, // the article font's stored values
    {"corekit/base/Fonts.h", "San Francisco Rounded"},
    {"corekit/base/Fonts.h", "New York"},
    {"appcore/LaunchSetup.h", "San Francisco"}, // the stored font an update retires
};

bool isKept(const SourceText& text) {
    for (const auto& kept : kKept)
        if ((kept.file.empty() || text.file == kept.file) &&
            (kept.prefix ? std::string_view(text.text).starts_with(kept.text) : text.text == kept.text))
            return true;
    return false;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Every text the programs can show, read from where the tree keeps them, so that a text added later is read too.
TEST(ShownText, NoTextOfTheProgramsNamesAnotherPlatform) {
    const char* tree = std::getenv("TARVEL_SOURCE_DIR");
    ASSERT_TRUE(tree);
    const auto texts = programTexts(tree);
    std::string hits;
    bool sawLocalAccount = false;
    for (const auto& text : texts) {
        sawLocalAccount = sawLocalAccount || text.text == "On This Computer";
        const auto names = otherPlatformNames(text.text);
        if (!names.empty() && !isKept(text))
            hits += text.file.string() + ":" + std::to_string(text.line) + ": \"" + text.text + "\" names " +
                    joined(names) + "\n";
    }
    EXPECT_TRUE(sawLocalAccount) << "the scan did not read the program's sources (" << texts.size() << " texts)";
    EXPECT_EQ(hits, "");
}

TEST(ShownText, ReadsLiteralsAsTheCompilerJoinsThem) {
    struct Case {
        std::string_view name;
        std::string_view source;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"joined across lines and comments", "f(\"Open in \" // the browser\n  \"Files\");", {"Open in Files"}},
        {"escapes and a raw literal", R"(a("say \"hi\""); b(R"x(one "two")x");)", {"say \"hi\"", "one \"two\""}},
        {"comments and includes left out",
         "#include \"x/Mac.h\"\n/* \"Mac\" */ // \"Mac\"\nc(\"Ctrl+Q\");",
         {"Ctrl+Q"}},
        {"a character or digit separator is no literal", "x = '\"'; y = 1'000; z(\"a\");", {"a"}},
        {"a prefixed literal", "w(u8\"Clipboard\");", {"Clipboard"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        for (const auto& text : cppTexts(c.source))
            texts.push_back(text.text);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(ShownText, FindsEachNameAsAWord) {
    struct Case {
        std::string_view text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"On My Mac", {"Mac"}},
        {"Machine learning", {}},
        {"No link was found in the pasteboard.", {"pasteboard"}},
        {"Open in Safari", {"Safari"}},
        {"⌘Q quits; the Dock and Finder", {"Finder", "Dock", "⌘"}},
        {"San Francisco Rounded or New York", {"San Francisco", "New York"}},
        {"The keychain is locked.", {"keychain"}},
        {"Ctrl+Q, the keyring, the clipboard", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(otherPlatformNames(c.text), c.names);
    }
}

} // namespace
} // namespace tarvel::test
