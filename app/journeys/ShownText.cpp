/*
 * Walks a source tree, pulls out the texts a user could be shown, and searches a text for names
 * that belong to another desktop. The two halves do not call each other: a caller takes texts from
 * the walk and passes them to the name search. The walk sends C++ files through a small
 * hand-written scanner and takes other resource files line by line. The scanner keeps a position,
 * a line number and two flags, and its position moves only through one helper, so the line numbers
 * stay right.
 */
#include "app/journeys/ShownText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

namespace tarvel::test {
namespace {

// The pattern alone decides a match and the name is only what gets reported, so the two may
// differ: "SF Mono" is reported as "SF Pro".
struct OtherName {
    const char* name;
    std::regex pattern;
};

// Built on the first call and kept, so the patterns are compiled once. Word boundaries keep
// "Docker" from matching Dock and "Machine" from matching Mac. Entries are independent: "Mac OS"
// matches both of the first two.
const std::vector<OtherName>& otherNames() {
    using std::regex;
    static const std::vector<OtherName> names = {
        {"Mac", regex(R"(\bMac\b)")},
        {"macOS", regex(R"(\bmacOS\b|\bMac ?OS\b|\bOS X\b)")},
        {"iCloud", regex("icloud", regex::icase)},
        {"Safari", regex("safari", regex::icase)},
        {"Finder", regex(R"(\bFinder\b)")},
        {"Dock", regex(R"(\bDock\b)")},
        {"pasteboard", regex("pasteboard", regex::icase)},
        {"keychain", regex("keychain", regex::icase)},
        {"⌘", regex("⌘")},
        {"⌥", regex("⌥")},
        {"⌃", regex("⌃")},
        {"San Francisco", regex("San Francisco")},
        {"SF Pro", regex(R"(\bSF (Pro|Mono|Compact)\b)")},
        {"New York", regex("New York")},
        {"Lucida Grande", regex("Lucida Grande")},
        {"Menlo", regex(R"(\bMenlo\b)")},
    };
    return names;
}

// The cast matters: isalnum is undefined for a negative char, which a UTF-8 byte can be.
bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A file that cannot be opened reads as empty and so gives no texts.
std::string readShownFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Names are compared whole: "build" is skipped but "build-debug" is walked.
bool isSkippedFolder(const std::filesystem::path& folder) {
    // The journeys are tests of the built program, and their lists of names would find themselves.
    static const std::array<std::string_view, 10> skipped = {
        "tests", "testsupport", "testdata", "journeys", "bench", "fuzz", "scripts", "cmake", "build", "node_modules"};
    const auto name = folder.filename().string();
    return name.starts_with(".") || std::find(skipped.begin(), skipped.end(), name) != skipped.end();
}

// The non-C++ files a program shows from: desktop entries, pages, scripts and style sheets, manifests.
bool isShownResource(const std::filesystem::path& file) {
    const auto name = file.filename().string();
    if (name == "package.json" || name == "package-lock.json")
        return false;
    // Only the last suffix counts, so "app.desktop.in" passes through ".in".
    const auto extension = file.extension().string();
    for (std::string_view shown : {".desktop", ".html", ".js", ".css", ".json", ".xml", ".in"})
        if (extension == shown)
            return true;
    return false;
}

} // namespace

// The view is copied because regex_search takes no string_view.
std::vector<std::string> otherPlatformNames(std::string_view text) {
    std::vector<std::string> found;
    const std::string subject(text);
    for (const auto& other : otherNames())
        if (std::regex_search(subject, other.pattern))
            found.emplace_back(other.name);
    return found;
}

// A single pass in which each turn of the loop consumes one token. The file field stays empty
// here; programTexts fills it in.
std::vector<SourceText> cppTexts(std::string_view source) {
    std::vector<SourceText> texts;
    std::size_t at = 0;
    int line = 1;
    bool lineStart = true;
    bool joins = false; // only blanks and comments since the last literal: the next one continues it
    // Counts the newlines it passes before moving. Clamping lets callers hand over npos or an
    // index past the end, which simply ends the scan.
    const auto advance = [&](std::size_t to) {
        line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(at),
                                            source.begin() + static_cast<std::ptrdiff_t>(std::min(to, source.size())),
                                            '\n'));
        at = std::min(to, source.size());
    };
    // Called with the position on the opening quote, after any prefix.
    const auto literal = [&](bool raw) {
        const int startLine = line;
        std::string text;
        if (raw) {
            const auto open = source.find('(', at + 1);
            if (open == std::string_view::npos)
                return advance(source.size());
            // For R"x(a)x" the delimiter is x, so the text ends at )x" and a bare quote or
            // parenthesis inside does not close it.
            const std::string close = ")" + std::string(source.substr(at + 1, open - at - 1)) + "\"";
            const auto end = source.find(close, open + 1);
            text = std::string(source.substr(open + 1, std::min(end, source.size()) - open - 1));
            advance(end == std::string_view::npos ? source.size() : end + close.size());
        } else {
            std::size_t i = at + 1;
            for (; i < source.size() && source[i] != '"' && source[i] != '\n'; ++i) {
                // The backslash is dropped and the next character kept, so an escaped quote does
                // not end the literal, and \n is stored as the letter n.
                if (source[i] == '\\' && i + 1 < source.size())
                    ++i;
                text += source[i];
            }
            advance(i + 1);
        }
        // A joined text keeps the line of its first piece.
        if (joins && !texts.empty())
            texts.back().text += text;
        else
            texts.push_back({{}, startLine, std::move(text)});
        joins = true;
    };
    while (at < source.size()) {
        const char c = source[at];
        if (c == '\n') {
            lineStart = true;
            advance(at + 1);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            advance(at + 1);
            continue;
        }
        // Stops on the newline instead of past it, so the main loop still sees it and marks a new
        // line start.
        if (source.substr(at, 2) == "//") {
            advance(source.find('\n', at));
            continue;
        }
        if (source.substr(at, 2) == "/*") {
            const auto end = source.find("*/", at + 2);
            advance(end == std::string_view::npos ? source.size() : end + 2);
            continue;
        }
        // Blanks and comments leave lineStart set, so an indented # still counts as a directive.
        const bool directive = lineStart && c == '#';
        lineStart = false;
        if (directive) {
            std::size_t word = at + 1;
            while (word < source.size() && (source[word] == ' ' || source[word] == '\t'))
                ++word;
            // Skipped whole, or a quoted header path would be taken for a text. Other directives
            // are scanned on, so a literal in a #define is found.
            if (source.substr(word, 7) == "include") {
                advance(source.find('\n', at));
                continue;
            }
        }
        if (c == '"') {
            literal(false);
            continue;
        }
        // Character literals are stepped over so that '"' does not open a string.
        if (c == '\'') {
            std::size_t i = at + 1;
            for (; i < source.size() && source[i] != '\'' && source[i] != '\n'; ++i)
                if (source[i] == '\\')
                    ++i;
            joins = false;
            advance(i + 1);
            continue;
        }
        if (isIdentifierChar(c)) {
            // A word or a number, digit separators included; a literal's prefix (u8, L, R, u8R…) opens the literal.
            std::size_t end = at;
            // A number takes its separators with it: in 1'000 the quote would otherwise start a
            // character literal.
            while (end < source.size() &&
                   (isIdentifierChar(source[end]) ||
                    (source[end] == '\'' && end > at && std::isdigit(static_cast<unsigned char>(source[at])))))
                ++end;
            const auto word = source.substr(at, end - at);
            if (end < source.size() && source[end] == '"' &&
                (word == "R" || word == "u8" || word == "u" || word == "U" || word == "L" || word == "u8R" ||
                 word == "uR" || word == "UR" || word == "LR")) {
                // joins is left alone here, so a prefixed literal still continues the one before
                // it.
                advance(end);
                literal(word.ends_with('R'));
                continue;
            }
            joins = false;
            advance(end);
            continue;
        }
        // Any other character ends a run of adjacent literals: "a" "b" gives one text, "a", "b"
        // gives two.
        joins = false;
        advance(at + 1);
    }
    return texts;
}

// Files come in the order the directory iterator yields them, which the standard leaves
// unspecified. A tree that cannot be opened throws.
std::vector<SourceText> programTexts(const std::filesystem::path& sourceTree) {
    namespace fs = std::filesystem;
    std::vector<SourceText> texts;
    for (auto entry = fs::recursive_directory_iterator(sourceTree); entry != fs::recursive_directory_iterator();
         ++entry) {
        if (entry->is_directory()) {
            // Must happen before the iterator is incremented, since that is when it would descend.
            // The root itself is never tested, only what lies below it.
            if (isSkippedFolder(entry->path()))
                entry.disable_recursion_pending();
            continue;
        }
        const auto& path = entry->path();
        const auto relative = path.lexically_relative(sourceTree);
        const auto extension = path.extension().string();
        if (extension == ".cpp" || extension == ".h") {
            for (auto& text : cppTexts(readShownFile(path))) {
                text.file = relative;
                texts.push_back(std::move(text));
            }
        } else if (isShownResource(path)) {
            std::istringstream lines(readShownFile(path));
            std::string text;
            // Empty lines are left out but still counted, so the numbers match the file.
            for (int line = 1; std::getline(lines, text); ++line)
                if (!text.empty())
                    texts.push_back({relative, line, text});
        }
    }
    return texts;
}

} // namespace tarvel::test
