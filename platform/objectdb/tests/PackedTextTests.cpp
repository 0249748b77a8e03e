/*
 * Tests string columns that are stored compressed as blobs when that pays and as plain text
 * otherwise, while reads, filters and sorting behave as if they were ordinary text. `Letter`
 * supplies a required packed body, an optional packed note, and an optional text packed against
 * the body. `article` and `noise` generate repeatable input, and `storedType` looks past the
 * object layer at what SQLite holds in a column. Content is mostly read back through a database
 * opened on another thread, so it does not come from the objects the test wrote with.
 */
#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Object.h"
#include "platform/objectdb/PackedText.h"
#include "platform/objectdb/Predicate.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {
namespace {

using platform::Database;
using platform::Field;

class Letter final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName body{"body"};
        static constexpr platform::PropertyName note{"note"};
        static constexpr platform::PropertyName text{"text"};
    };
    static const platform::ObjectSchema& schema() {
        using platform::Property;
        // `text` names `body` as the property it is packed against and stands before it in the
        // list, so the reference goes by name and not by position.
        static const platform::ObjectSchema s(
            "Letter", Properties::id,
            {Property::string(Properties::id), Property::optionalPackedString(Properties::text, Properties::body),
             Property::packedString(Properties::body), Property::optionalPackedString(Properties::note)},
            [] { return std::shared_ptr<platform::Object>(std::make_shared<Letter>()); });
        return s;
    }
    Letter() : Object(schema()) {}
    static std::shared_ptr<Letter> make(std::string id, std::string body) {
        auto letter = std::make_shared<Letter>();
        letter->setString(Properties::id, id);
        letter->setString(Properties::body, body);
        return letter;
    }
    std::string id() const { return string(Properties::id); }
    std::string body() const { return string(Properties::body); }
    std::optional<std::string> text() const { return optionalString(Properties::text); }
    using Object::optionalString;
    using Object::setOptionalString;
    using Object::setString;
};

// The path is the same for every version, so a test can reopen one file under a higher version,
// and `storedType` can find the file from the directory alone.
Database::Configuration configuration(const TempDir& dir, std::int64_t version = 1) {
    return {.path = dir.path() / "letters.db", .schemaVersion = version, .types = {&Letter::schema()}};
}

// Markup as an article's body holds it: words drawn from a small vocabulary, so it packs about as well as prose.
std::string article(int seed, int paragraphs = 12) {
    static const char* words[] = {"harbour", "council", "budget", "river",  "school", "winter", "railway", "market",
                                  "theatre", "station", "voters", "bridge", "museum", "forest", "report",  "season"};
    // The same seed gives the same text, so tests call `article` again for the expected value
    // instead of keeping a copy. Unsigned arithmetic wraps, which the generator relies on.
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    std::string html;
    for (int p = 0; p < paragraphs; ++p) {
        html += "<p>";
        for (int w = 0; w < 24; ++w) {
            state = state * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, one index for each of the 16 words, so the table and
            // the shift must change together. The low bits of such a generator repeat after short
            // periods and would make poorer choices.
            html += words[state >> 28];
            // The last of the 24 words ends the sentence. With words of about six letters a
            // paragraph takes some 180 bytes, and the default twelve about 2,200.
            html += w == 23 ? "." : " ";
        }
        html += "</p>\n";
    }
    return html;
}

// Bytes without anything a compression could use.
std::string noise(std::size_t size) {
    std::string text;
    // The start must not be zero, because shifts and exclusive-ors would then yield zero for good.
    std::uint64_t state = 88172645463325252ull;
    while (text.size() < size) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Takes one byte a round, so the result has exactly `size` bytes. Zero and bytes that are
        // not valid UTF-8 may occur among them.
        text += static_cast<char>(state >> 56);
    }
    return text;
}

// How the file stores one column of a row: "text", "blob", "null".
std::string storedType(const TempDir& dir, const std::string& id, const char* column = "body") {
    // Uses a read-only connection of its own, so it sees committed data only and must be called
    // after the write has ended.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(configuration(dir).path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // A column name cannot be bound as a parameter, so it is put into the statement; the id can be
    // and is.
    const std::string sql = std::string("SELECT typeof(\"") + column + "\") FROM \"Letter\" WHERE \"id\" = ?";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    // The text belongs to the statement and is copied into `type` before the finalize below frees
    // it. A row that does not exist gives "missing", which differs from a null column's "null".
    std::string type = sqlite3_step(statement) == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))
                           : "missing";
    // The statement goes first, since `sqlite3_close` refuses to close a connection that still has
    // one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return type;
}

// Keeps the order of the results, so comparing the returned ids checks the order as well as the
// membership.
std::vector<std::string> ids(const platform::Results<Letter>& results) {
    std::vector<std::string> found;
    for (const auto& letter : results)
        found.push_back(letter->id());
    return found;
}

TEST(PackedText, LongTextsAreStoredPackedAndReadBackWhole) {
    const std::string german = "Die Straßenbahn fährt über die Brücke, während die Bürger wählen. ";
    std::string umlauts;
    while (umlauts.size() < 2000)
        umlauts += german;
    // `stored` is the type name SQLite is expected to report for the body.
    struct Case {
        const char* id;
        std::string text;
        const char* stored;
    };
    // The cases cover both reasons for staying text: a run of one letter would pack very well but
    // is one byte too short, and the noise is long enough but gains nothing. The text with a zero
    // byte has 601 bytes and must not end at the 300th.
    const std::vector<Case> cases = {
        {"empty", "", "text"},
        {"short", "A line of its own.", "text"},
        {"just short of packing", std::string(platform::kShortestPackedText - 1, 'a'), "text"},
        {"markup", article(1), "blob"},
        {"non-ASCII", umlauts, "blob"},
        {"incompressible", noise(3000), "text"},
        {"a zero byte inside", std::string(300, 'x') + '\0' + std::string(300, 'y'), "blob"},
    };
    TempDir dir;
    auto db = *Database::open(configuration(dir));
    db->write([&] {
        // An ASSERT inside a lambda leaves only the lambda, which therefore has to return void;
        // the test itself goes on after it.
        for (const auto& c : cases)
            ASSERT_TRUE(db->add(Letter::make(c.id, c.text)).has_value());
    });
    // Opens the file a second time while `db` is still open. `get` waits for the thread, so the
    // cases it refers to stay alive and the later writes cannot overlap with these reads.
    std::async(std::launch::async, [&] {
        auto reader = *Database::open(configuration(dir));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            auto letter = reader->object<Letter>(c.id);
            ASSERT_TRUE(letter);
            EXPECT_EQ(letter->body(), c.text);
            EXPECT_EQ(storedType(dir, c.id), c.stored);
        }
    }).get();

    // A setter packs as an insertion does, and a packed optional column still keeps its null.
    auto letter = db->object<Letter>("short");
    // "short" was stored as text above, so this changes the storage of a row that already exists
    // from text to blob.
    db->write([&] {
        letter->setString(Letter::Properties::body, article(2));
        letter->setOptionalString(Letter::Properties::note, article(3));
    });
    EXPECT_EQ(storedType(dir, "short"), "blob");
    EXPECT_EQ(storedType(dir, "short", "note"), "blob");
    EXPECT_EQ(storedType(dir, "empty", "note"), "null");
    // Clearing has to replace the blob with a real null, not with a packed empty text.
    db->write([&] { letter->setOptionalString(Letter::Properties::note, std::nullopt); });
    EXPECT_EQ(storedType(dir, "short", "note"), "null");
    EXPECT_EQ(std::async(std::launch::async,
                         [&] { return (*Database::open(configuration(dir)))->object<Letter>("short")->body(); })
                  .get(),
              article(2));
}

TEST(PackedText, QueriesTestAndSortPackedTextAsText) {
    TempDir dir;
    auto db = *Database::open(configuration(dir));
    // The added sentence stands behind some 2,000 bytes of markup, so a search that looked only at
    // the start of the unpacked text would miss it.
    const std::string far = article(5) + "<p>The Überseehafen opened.</p>";
    db->write([&] {
        ASSERT_TRUE(db->add(Letter::make("a", article(4))).has_value());
        ASSERT_TRUE(db->add(Letter::make("b", far)).has_value());
        ASSERT_TRUE(db->add(Letter::make("c", "short, harbour")).has_value());
    });
    auto letters = [&] { return db->query<Letter>(); };
    struct Case {
        const char* name;
        platform::Results<Letter> results;
        std::vector<std::string> ids;
    };
    // Searches ignore case, for Ü as well as for ASCII letters. In the ordered case the two
    // articles begin with "<p>" and a word whose first letter comes before z, so they sort below
    // "<p>z"; "short, harbour" is above it because s follows "<".
    const std::vector<Case> cases = {
        {"a word every body holds",
         letters().filter(Field(Letter::Properties::body).containsText("HARBOUR")),
         {"a", "b", "c"}},
        {"a word past the first bytes, folded",
         letters().filter(Field(Letter::Properties::body).containsText("überseehafen")),
         {"b"}},
        {"a word no body holds", letters().filter(Field(Letter::Properties::body).containsText("zeppelin")), {}},
        {"equal to a long text", letters().filter(Field(Letter::Properties::body) == far), {"b"}},
        {"unequal to a long text", letters().filter(Field(Letter::Properties::body) != far), {"a", "c"}},
        {"equal to a short text", letters().filter(Field(Letter::Properties::body) == "short, harbour"), {"c"}},
        {"ordered against a text", letters().filter(Field(Letter::Properties::body) > "<p>z"), {"c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(c.results), c.ids);
    }
    // The expected order comes from sorting the unpacked texts by their bytes. Comparing the
    // stored blobs instead could give another order for a and b.
    std::vector<std::pair<std::string, std::string>> byText = {{article(4), "a"}, {far, "b"}, {"short, harbour", "c"}};
    std::sort(byText.begin(), byText.end());
    std::vector<std::string> sorted;
    for (const auto& [text, id] : byText)
        sorted.push_back(id);
    EXPECT_EQ(ids(letters().sorted(Letter::Properties::body.text())), sorted);
}

// The plain text of a page, packed against the page: it costs a few bytes beside it, reads back whole whichever of
// the two was written last, and is found by a search.
TEST(PackedText, ATextPackedAgainstAnotherFollowsEveryWriteOfEither) {
    // Drops everything from "<" to ">" and keeps the rest, line breaks included: "<p>gone</p>"
    // becomes "gone". This is enough for `article`, which has no attributes or entities.
    auto plain = [](const std::string& html) {
        std::string text;
        bool inTag = false;
        for (char c : html) {
            if (c == '<' || c == '>')
                inTag = c == '<';
            else if (!inTag)
                text += c;
        }
        return text;
    };
    TempDir dir;
    auto db = *Database::open(configuration(dir));
    auto letter = Letter::make("a", article(1));
    letter->setOptionalString(Letter::Properties::text, plain(article(1)));
    auto other = Letter::make("b", article(2));
    // The extra word does not occur in the page, so the packed form must carry it itself, and only
    // this row can answer the search for it further down.
    other->setOptionalString(Letter::Properties::text, plain(article(2)) + " Zeppelin");
    db->write([&] {
        ASSERT_TRUE(db->add(letter).has_value());
        ASSERT_TRUE(db->add(other).has_value());
        ASSERT_TRUE(db->add(Letter::make("c", article(3))).has_value());
    });
    EXPECT_EQ(storedType(dir, "a", "text"), "blob");
    // A letter without a text keeps a null, even though there is a body to pack against.
    EXPECT_EQ(storedType(dir, "c", "text"), "null");
    // Returns the strings by value, so no object of the reader leaves its thread. A null text
    // shows as "(none)" and cannot be mistaken for an empty one, which is what unreadable packed
    // data gives.
    auto read = [&](const std::string& id) {
        return std::async(std::launch::async,
                          [&] {
                              auto reader = *Database::open(configuration(dir));
                              auto found = reader->object<Letter>(id);
                              return std::make_pair(found->body(), found->text().value_or("(none)"));
                          })
            .get();
    };
    EXPECT_EQ(read("a"), std::make_pair(article(1), plain(article(1))));

    // `write` runs inside one database write; `body` and `text` are what a new reader must find
    // afterwards.
    struct Step {
        const char* name;
        std::function<void()> write;
        std::string body, text;
    };
    // The order matters, because each step starts from what the one before left. The first step is
    // the hard one: the stored text refers to article 1, which the write replaces, so the text has
    // to be packed anew although nobody set it. The third leaves a page of 11 bytes that has
    // nearly nothing to refer to.
    const std::vector<Step> steps = {
        {"the page changes, the text stays", [&] { letter->setString(Letter::Properties::body, article(4)); },
         article(4), plain(article(1))},
        {"the text changes", [&] { letter->setOptionalString(Letter::Properties::text, plain(article(4))); },
         article(4), plain(article(4))},
        {"the page becomes short", [&] { letter->setString(Letter::Properties::body, "<p>gone</p>"); }, "<p>gone</p>",
         plain(article(4))},
        {"the page is written again as it is", [&] { letter->setString(Letter::Properties::body, "<p>gone</p>"); },
         "<p>gone</p>", plain(article(4))},
        {"both change in one write",
         [&] {
             // The body is set first, so for a moment the text of article 4 stands beside the page
             // of article 5. The pair must still be right at the end of the write.
             letter->setString(Letter::Properties::body, article(5));
             letter->setOptionalString(Letter::Properties::text, plain(article(5)));
         },
         article(5), plain(article(5))},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        db->write(step.write);
        EXPECT_EQ(read("a"), std::make_pair(step.body, step.text));
    }
    // Row b was not touched by the steps, and the search in capitals has to unpack its text
    // against its own page.
    EXPECT_EQ(ids(db->query<Letter>().filter(Field(Letter::Properties::text).containsText("ZEPPELIN"))),
              std::vector<std::string>{"b"});
    // What it repeats of the page is references to it.
    const auto alone = platform::packedText(plain(article(5)));
    const auto against = platform::packedText(plain(article(5)), article(5));
    ASSERT_TRUE(alone && against);
    // Packed against its page, the text must take less than a third of what it takes alone.
    EXPECT_LT(against->size() * 3, alone->size());
    EXPECT_EQ(platform::unpackedText(*against, article(5)), plain(article(5)));
    EXPECT_EQ(platform::unpackedText(*against, article(4)), "") << "another page cannot read it";
}

// A file written before the column was packed: its texts read back whole, are found as before, and are packed by
// the open of the newer version, which gives the space back.
TEST(PackedText, AnOlderFilesTextsArePackedWhenItOpens) {
    TempDir dir;
    std::vector<std::string> bodies;
    // Every third body gets the extra sentence, 100 of 300, which is the count both searches
    // expect below.
    for (int i = 0; i < 300; ++i)
        bodies.push_back(article(i) + (i % 3 == 0 ? "<p>Lighthouse keepers</p>" : ""));
    {
        // The layer creates the table and the rows with empty bodies, and the block closes this
        // database before the raw connection writes to the same file.
        auto db = *Database::open(configuration(dir));
        db->write([&] {
            for (int i = 0; i < 300; ++i)
                ASSERT_TRUE(db->add(Letter::make("l" + std::to_string(i), "")).has_value());
        });
    }
    // As the older version stored them: text.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(configuration(dir).path.c_str(), &raw), SQLITE_OK);
    // One transaction around all the updates spares a commit for each of the 300 rows.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(raw, "UPDATE \"Letter\" SET \"body\" = ?1, \"text\" = ?3 WHERE \"id\" = ?2", -1, &update,
                       nullptr);
    for (int i = 0; i < 300; ++i) {
        const std::string id = "l" + std::to_string(i);
        const std::string text = "Text of " + bodies[i];
        // `bodies` outlives the statement and is not changed, so SQLite may use its memory
        // directly. The id and the text are locals of the loop, so SQLite is told to copy them.
        sqlite3_bind_text(update, 1, bodies[i].data(), static_cast<int>(bodies[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(update, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 3, text.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(update), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    ASSERT_EQ(storedType(dir, "l0"), "text");
    // Measured under the old version, with the texts still unpacked. If this open packed them, the
    // size comparison at the end would have nothing to show.
    const auto before = (*Database::open(configuration(dir)))->fileSize();

    // The higher version is the only difference from the open before, so it is what sets off the
    // packing.
    auto db = *Database::open(configuration(dir, 2));
    // "Lighthouse" is in 100 bodies, and again in the text of the same rows, because each text
    // repeats its body.
    EXPECT_EQ(ids(db->query<Letter>().filter(Field(Letter::Properties::body).containsText("lighthouse"))).size(), 100u);
    EXPECT_EQ(ids(db->query<Letter>().filter(Field(Letter::Properties::text).containsText("lighthouse"))).size(), 100u);
    for (int i = 0; i < 300; ++i) {
        auto letter = db->object<Letter>("l" + std::to_string(i));
        ASSERT_EQ(letter->body(), bodies[i]) << i;
        ASSERT_EQ(letter->text(), "Text of " + bodies[i]) << i;
    }
    EXPECT_EQ(storedType(dir, "l0"), "blob");
    EXPECT_EQ(storedType(dir, "l0", "text"), "blob");
    // The file itself must shrink to less than half, so it is not enough for the rows to get
    // smaller while the freed pages stay in it.
    EXPECT_LT(db->fileSize() * 2, before);
}

TEST(PackedText, ABlobThatIsNotAPackedTextReadsAsItsBytesAndADamagedOneAsNoText) {
    const auto packed = platform::packedText(article(9));
    ASSERT_TRUE(packed);
    std::string damaged = *packed;
    // The first half still begins as a packed text does, so it is recognised as one but cannot be
    // unpacked to the end, and the result is empty instead of a partial text.
    damaged.resize(damaged.size() / 2);
    EXPECT_EQ(platform::unpackedText(damaged), "");
    // Bytes that do not look packed come back unchanged, so blobs of another origin remain
    // readable.
    EXPECT_EQ(platform::unpackedText("raw \x01 bytes"), "raw \x01 bytes");
    EXPECT_EQ(platform::unpackedText(*packed), article(9));
}

} // namespace
} // namespace tarvel::test
