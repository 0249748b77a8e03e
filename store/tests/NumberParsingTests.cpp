#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"
#include "store/NumberParsing.h"

namespace tarvel {
namespace {

using namespace std::string_view_literals;

TEST(DoubleValue, ParsesWholeNumbersByTheCRules) {
    struct Case {
        std::string_view text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"2.5", 2.5},
        {"1e3", 1000},
        {"-3", -3},
        {"+4", 4},
        {"0x10", 16},
        {"1700000000.25", 1700000000.25},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"\t1", std::nullopt},
        {"1 ", std::nullopt},
        {"1x", std::nullopt},
        {"2,5", std::nullopt},
        {"1\0"sv, std::nullopt},
        {"x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(doubleValue(c.text), c.value);
    }
}

// Makes the process's numbers use a decimal comma: the system's German locale, or else a minimal one built on the
// spot. (newlocale with LOCPATH leaks inside the C library, setlocale does not.)
bool useCommaLocale(const std::filesystem::path& folder) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    const auto source = folder / "comma.def";
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    const std::string command = "localedef -c -f ANSI_X3.4-1968 -i '" + source.string() + "' '" +
                                (folder / "comma").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1)
        return false;
    setenv("LOCPATH", folder.c_str(), 1);
    const bool used = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    unsetenv("LOCPATH");
    return used;
}

TEST(DoubleValue, IgnoresTheProcessLocale) {
    test::TempDir folder;
    if (!useCommaLocale(folder.path()))
        GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(std::strtod("2,5", nullptr), 2.5) << "the locale is not in effect";
    EXPECT_EQ(doubleValue("2.5"), 2.5);
    EXPECT_EQ(doubleValue("2,5"), std::nullopt);
    std::setlocale(LC_NUMERIC, "C");
}

TEST(PositiveNumber, ReadsANumberAboveZeroFromAFile) {
    struct Case {
        const char* content; // nullptr: no such file
        std::optional<double> value;
    };
    const Case cases[] = {
        {"2.5", 2.5},           {"1700000000", 1700000000}, {nullptr, std::nullopt}, {"", std::nullopt},
        {"soon", std::nullopt}, {"0", std::nullopt},        {"-3", std::nullopt},    {"nan", std::nullopt},
    };
    test::TempDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        const auto file = folder.path() / "date";
        std::filesystem::remove(file);
        if (c.content)
            std::ofstream(file) << c.content;
        EXPECT_EQ(positiveNumber(file), c.value);
    }
    EXPECT_EQ(positiveNumber(folder.path()), std::nullopt) << "a folder";
}

} // namespace
} // namespace tarvel
