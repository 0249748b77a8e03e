/*
 * Checks that text sizes measured in one run are written to a file and found again by the next, by
 * counting how often the measuring callback runs. A test plays several runs in one process: a
 * MeasuredSizes is built on a path, asked for sizes and saved, and then another is built on the
 * same path and reads what was left there. The fixture owns the temporary directory and one
 * counter that outlives those runs, so a count that stands still means the sizes were found and
 * not measured.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/MeasuredSizes.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::lists {
namespace {

using TextSize = MeasuredSizes::TextSize;
using Sizes = std::vector<TextSize>;

// A measure that counts its calls and answers differently each time, so a size found tells itself from one measured.
struct CountingMeasure {
    int calls = 0;
    Sizes next() {
        ++calls;
        // The counter is raised first, so the first call answers heights 41.5 and 21.0 and the
        // second 42.5 and 22.0. No two measurements compare equal, and the fractions would show a
        // file that rounds.
        return {{150, 40.5 + calls}, {310.25, 20.0 + calls}};
    }
};

class MeasuredSizesTest : public ::testing::Test {
protected:
    test::TempDir m_dir;
    std::filesystem::path file() const { return m_dir.path() / "caches" / "row-sizes"; }

    Sizes sizes(MeasuredSizes& run, std::string_view text, double padding, const std::string& key = "Sans 13") {
        return run.sizes(text, padding, key, [&] { return m_measure.next(); });
    }
    CountingMeasure m_measure;
};

TEST_F(MeasuredSizesTest, ANextRunFindsTheSizesOfTheSameTextAndPaddingWithoutMeasuring) {
    Sizes title, summary;
    {
        MeasuredSizes first(file());
        title = sizes(first, "A title", 60);
        summary = sizes(first, "A summary only", 40);
        EXPECT_EQ(sizes(first, "A title", 60), title) << "measured once in a run";
        ASSERT_TRUE(first.save());
    }
    ASSERT_EQ(m_measure.calls, 2);
    MeasuredSizes second(file());
    EXPECT_EQ(sizes(second, "A title", 60), title);
    EXPECT_EQ(sizes(second, "A summary only", 40), summary);
    EXPECT_EQ(m_measure.calls, 2);
    EXPECT_NE(sizes(second, "A title", 40), title) << "another padding is another row";
    EXPECT_NE(sizes(second, "A title!", 60), title);
    EXPECT_EQ(m_measure.calls, 4);
}

TEST_F(MeasuredSizesTest, AFileOfOtherFontsOrDamagedMeasuresAgainAndIsWrittenAnew) {
    const auto truncated = [](std::string& bytes) { bytes.resize(bytes.size() - 5); };
    // Each case spoils the saved file or asks with another font key. The last one zeroes the final
    // 16 bytes, the room of two doubles, so the file keeps its length but ends in an empty size.
    const struct {
        const char* name;
        std::string key;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"other fonts", "Sans 14", [](std::string&) {}},
        {"truncated", "Sans 13", truncated},
        {"a byte more", "Sans 13", [](std::string& bytes) { bytes += '\0'; }},
        {"not ours", "Sans 13", [](std::string& bytes) { bytes[0] = 'T'; }},
        {"empty", "Sans 13", [](std::string& bytes) { bytes.clear(); }},
        {"a size of nothing", "Sans 13", [](std::string& bytes) { std::fill(bytes.end() - 16, bytes.end(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        {
            MeasuredSizes first(file());
            sizes(first, "A title", 60);
            ASSERT_TRUE(first.save());
        }
        std::string bytes = test::fileBytes(file());
        c.damage(bytes);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;

        // One counter serves all the cases, so each compares with its own start: one more
        // measurement for the second run and none for the third, which shows that the second run's
        // save replaced the unusable file.
        const int before = m_measure.calls;
        MeasuredSizes second(file());
        const auto measured = sizes(second, "A title", 60, c.key);
        EXPECT_EQ(m_measure.calls, before + 1);
        ASSERT_TRUE(second.save());
        MeasuredSizes third(file());
        EXPECT_EQ(sizes(third, "A title", 60, c.key), measured);
        EXPECT_EQ(m_measure.calls, before + 1);
    }
}

TEST_F(MeasuredSizesTest, TheFileKeepsWhatTheLastRunUsedUpToTheCapacity) {
    {
        MeasuredSizes first(file(), 2);
        sizes(first, "one", 60);
        sizes(first, "two", 60);
        sizes(first, "three", 60);
        ASSERT_TRUE(first.save());
    }
    {
        MeasuredSizes second(file(), 2);
        const int before = m_measure.calls;
        sizes(second, "two", 60);
        EXPECT_EQ(m_measure.calls, before);
        sizes(second, "three", 60);
        EXPECT_EQ(m_measure.calls, before + 1) << "past the capacity, not kept";
        ASSERT_TRUE(second.save());
    }
    // The second run used "two" and "three", which already fill the capacity of 2, so "one" is
    // measured again.
    MeasuredSizes third(file(), 2);
    const int before = m_measure.calls;
    sizes(third, "two", 60);
    sizes(third, "one", 60);
    EXPECT_EQ(m_measure.calls, before + 1) << "a text the last run did not show is gone";
}

} // namespace
} // namespace tarvel::lists
