/*
 * Runs the object database against real files in temporary directories and checks what its
 * connections read, remember, refuse and roll back. Several tests write through one connection and
 * then read through a second one on another thread, so a value the first still holds in memory
 * cannot stand in for what the file gives. Tests about remembered values also read the statement
 * counter before and after a step, since an unchanged count shows that no SQL ran. Each test makes
 * its own directory; what they share is process-wide, such as that counter, the file-size limit
 * and the set of open connections.
 */
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/tests/TestModel.h"

namespace tarvel::test {
namespace {

using platform::Database;

// Makes a further connection even where the thread has one already; Database::forCurrentThread
// would hand the existing one back. Tests that need two connections on the same file rely on this
// difference.
std::shared_ptr<Database> openTest(const TempDir& dir) {
    auto opened = Database::open(testConfiguration(dir));
    EXPECT_TRUE(opened.has_value());
    return *opened;
}

// Runs on a thread of its own with a connection of its own, as the store's threads do.
template <typename F> auto onOtherThread(F&& work) {
    // The async policy forces a new thread; a deferred task would run on the caller's thread
    // inside get(), where forCurrentThread finds the caller's connection. get() waits for the
    // work, so lambdas may capture the test's locals by reference, and it passes on the result or
    // an exception.
    return std::async(std::launch::async, std::forward<F>(work)).get();
}

TEST(Database, StoresObjectsWithDefaultsAndLinksReadOnAnotherThread) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] {
        auto book = Book::make("b1", 30);
        book->setAuthor(Author::make("a1")); // unmanaged: added with the book
        ASSERT_TRUE(db->add(book).has_value());
    });
    onOtherThread([&] {
        auto other = *Database::forCurrentThread(testConfiguration(dir));
        // Both calls use the same configuration, so only the thread tells the two connections
        // apart.
        EXPECT_NE(other, db);
        auto book = other->object<Book>("b1");
        ASSERT_TRUE(book);
        EXPECT_EQ(book->real(Book::Properties::published), 30);
        auto author = book->author();
        ASSERT_TRUE(author);
        EXPECT_EQ(author->string(Author::Properties::id), "a1");
        // Nothing set these five properties, so the values are the model's defaults as the add
        // stored them: an empty string, a null, 1.5, true and 7.
        EXPECT_EQ(author->string(Author::Properties::name), "");
        EXPECT_EQ(author->optionalString(Author::Properties::nickname), std::nullopt);
        EXPECT_EQ(author->real(Author::Properties::score), 1.5);
        EXPECT_TRUE(author->boolean(Author::Properties::active));
        EXPECT_EQ(author->integer(Author::Properties::rank), 7);
        // The same link followed from its other end: the one book that points at this author.
        EXPECT_EQ(author->backlinks<Book>(Author::Properties::books).count(), 1u);
        EXPECT_FALSE(other->object<Book>("missing"));
    });
}

TEST(Database, CountsTheStatementsItRuns) {
    TempDir dir;
    auto db = openTest(dir);
    // The counter belongs to the class and runs on over all connections, so only the difference
    // between two readings means anything.
    auto before = Database::statementCount();
    // A lookup that finds nothing still costs its one statement here, as no write block is open to
    // remember an earlier answer.
    EXPECT_FALSE(db->object<Book>("missing"));
    EXPECT_EQ(Database::statementCount() - before, 1u);
    before = Database::statementCount();
    db->write([&] { ASSERT_TRUE(db->add(Book::make("b1", 30)).has_value()); });
    // The begin and the cache check, the insert, the commit.
    EXPECT_EQ(Database::statementCount() - before, 4u);
}

// A preload reads many rows' columns in a statement per 250 rows; reading them afterwards in the same transaction
// costs none and gives the stored values, long texts and nulls included, and a write the transaction makes after it
// shows.
TEST(Database, PreloadedColumnsReadWithoutAStatementEachAndFollowLaterWrites) {
    TempDir dir;
    auto db = openTest(dir);
    // Mixes long and short texts by row number: 27 divides by three and gives 400 times 'b' (27 %
    // 26 is 1), while 1 gives "n1". The checks below call it again to work out what a row must
    // hold.
    const auto nameOf = [](int i) {
        return i % 3 == 0 ? std::string(400, static_cast<char>('a' + i % 26)) : "n" + std::to_string(i);
    };
    db->write([&] {
        for (int i = 0; i < 600; ++i) {
            auto author = Author::make("a" + std::to_string(i));
            author->setString(Author::Properties::name, nameOf(i));
            author->setInteger(Author::Properties::rank, i);
            // Odd rows get a nickname and even rows keep the null, so the preload meets both in
            // one column.
            if (i % 2)
                author->setOptionalString(Author::Properties::nickname, "nick" + std::to_string(i));
            ASSERT_TRUE(db->add(author).has_value());
        }
    });
    db->releaseMemory();
    db->read([&] {
        const auto authors = db->query<Author>().prefix(600);
        ASSERT_EQ(authors.size(), 600u);
        auto before = Database::statementCount();
        db->preload(authors, {Author::Properties::name, Author::Properties::nickname, Author::Properties::rank});
        // 600 rows at 250 a statement make batches of 250, 250 and 100, hence three; the three
        // columns asked for share those statements.
        EXPECT_EQ(Database::statementCount() - before, 3u);
        before = Database::statementCount();
        for (const auto& author : authors) {
            // The rank was stored as the row's number, so it says which texts to expect without
            // relying on the order of the rows.
            const auto i = static_cast<int>(author->integer(Author::Properties::rank));
            EXPECT_EQ(author->string(Author::Properties::name), nameOf(i));
            EXPECT_EQ(author->optionalString(Author::Properties::nickname),
                      i % 2 ? std::optional<std::string>("nick" + std::to_string(i)) : std::nullopt);
        }
        // 600 rows with three columns each are 1800 reads, all answered from the preload.
        EXPECT_EQ(Database::statementCount() - before, 0u);
    });
    db->write([&] {
        // With no sort the rows come in insertion order, so these are a0 and a1.
        const auto authors = db->query<Author>().prefix(2);
        db->preload(authors, {Author::Properties::name});
        authors[0]->setString(Author::Properties::name, "renamed");
        EXPECT_EQ(authors[0]->string(Author::Properties::name), "renamed");
        // Renaming a0 must not disturb what was preloaded for its neighbour, which still reads
        // "n1".
        EXPECT_EQ(authors[1]->string(Author::Properties::name), nameOf(1));
    });
}

// Inside a write the connection remembers which row a primary key named (and which it did not): every change the
// transaction makes to that must show in the next lookup.
TEST(Database, LookupsInsideAWriteFollowTheTransactionsOwnChanges) {
    // What a lookup by primary key must give once the change is made. The same list is checked
    // twice: inside the transaction, and after the commit through another connection.
    struct Expect {
        bool book; // else an author
        std::string id;
        bool found;
    };
    // The change runs inside an open write block and must leave a write transaction open when it
    // returns, because the lookups after it and the block's own commit need one.
    struct Case {
        std::string name;
        std::function<void(Database&)> change;
        std::vector<Expect> expected;
    };
    // Each case starts with a1 and a2 stored and with a3 and book b2 already looked up and found
    // missing, so a change can prove either a remembered hit or a remembered miss wrong.
    const std::vector<Case> cases = {
        {"nothing changed", [](Database&) {}, {{false, "a1", true}, {false, "a2", true}, {false, "a3", false}}},
        {"added after a miss",
         [](Database& db) { ASSERT_TRUE(db.add(Author::make("a3")).has_value()); },
         {{false, "a3", true}}},
        {"removed", [](Database& db) { db.remove(db.object<Author>("a1")); }, {{false, "a1", false}}},
        {"key rewritten",
         [](Database& db) { db.object<Author>("a2")->setString(Author::Properties::id, "a9"); },
         {{false, "a2", false}, {false, "a9", true}}},
        {"keys rewritten in bulk",
         [](Database& db) {
             // A bulk update runs no setter of the model, so what is remembered about keys has to
             // follow the statement itself and not the objects it touches.
             db.query<Author>()
                 .filter(platform::Field(Author::Properties::id) == "a1")
                 .setValue(Author::Properties::id, std::string("a8"));
         },
         {{false, "a1", false}, {false, "a8", true}}},
        {"an add refused halfway",
         [](Database& db) {
             // The lookup of b2 was a remembered miss, the insert makes it a hit for a moment, and
             // undoing the refused add must turn it back into a miss. The stored a1 has to
             // survive.
             auto book = Book::make("b2");
             book->setAuthor(Author::make("a1")); // the book goes in first, then the author's key is refused
             EXPECT_FALSE(db.add(book).has_value());
         },
         {{true, "b2", false}, {false, "a1", true}}},
        {"rolled back",
         [](Database& db) {
             ASSERT_TRUE(db.add(Author::make("a3")).has_value());
             db.remove(db.object<Author>("a1"));
             db.cancelWrite();
             // The cancel ended the transaction that the surrounding write block opened. A new one
             // must be open for the lookups below and for the commit at the end of that block.
             db.beginWrite();
         },
         {{false, "a3", false}, {false, "a1", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto db = openTest(dir);
        // Committed in a block of its own, so the case that cancels its transaction does not take
        // a1 and a2 away as well.
        db->write([&] {
            for (const char* id : {"a1", "a2"})
                ASSERT_TRUE(db->add(Author::make(id)).has_value());
        });
        db->write([&] {
            // Asks for keys that exist and keys that do not, since both answers are to be
            // remembered.
            db->prefetch<Author>({"a1", "a2", "a3"});
            db->prefetch<Book>({"b2"});
            const auto before = Database::statementCount();
            EXPECT_TRUE(db->object<Author>("a1"));
            EXPECT_FALSE(db->object<Book>("b2"));
            // An equal count shows that both the hit on a1 and the miss on b2 were answered
            // without SQL, so the change below really acts on remembered lookups.
            EXPECT_EQ(Database::statementCount(), before); // known from the prefetch
            c.change(*db);
            for (const auto& e : c.expected) {
                SCOPED_TRACE(e.id);
                const bool found = e.book ? db->object<Book>(e.id) != nullptr : db->object<Author>(e.id) != nullptr;
                EXPECT_EQ(found, e.found);
            }
        });
        // What the transaction left, read by a connection that remembers nothing.
        onOtherThread([&] {
            // A new thread has no connection yet, so this one can answer only from the file.
            auto other = *Database::forCurrentThread(testConfiguration(dir));
            for (const auto& e : c.expected) {
                SCOPED_TRACE(e.id);
                const bool found =
                    e.book ? other->object<Book>(e.id) != nullptr : other->object<Author>(e.id) != nullptr;
                EXPECT_EQ(found, e.found);
            }
        });
    }
}

// A row just added is read back from what it was added with; that must be what the file gives.
TEST(Database, ReadsBackAnAddedRowAsTheFileHoldsIt) {
    TempDir dir;
    auto db = openTest(dir);
    const std::string longName(300, 'n'); // longer than the connection keeps
    // Takes the connection as a parameter so that the very same reads run inside the write and
    // later on another thread; the two tuples can then be compared whole. Both a1 and b1 must
    // exist in the connection given.
    auto read = [&](Database& from) {
        auto author = from.object<Author>("a1");
        auto book = from.object<Book>("b1");
        return std::make_tuple(author->string(Author::Properties::name),
                               author->optionalString(Author::Properties::nickname),
                               author->real(Author::Properties::score), author->boolean(Author::Properties::active),
                               author->integer(Author::Properties::rank), book->real(Book::Properties::published),
                               book->author()->string(Author::Properties::id), book->string(Book::Properties::title));
    };
    // Declared outside the block because it is filled before the commit and compared after it.
    decltype(read(*db)) inside;
    db->write([&] {
        auto author = Author::make("a1");
        author->setString(Author::Properties::name, longName);
        author->setBoolean(Author::Properties::active, false);
        author->setInteger(Author::Properties::rank, -3);
        ASSERT_TRUE(db->add(author).has_value());
        auto book = Book::make("b1", 30);
        // Links to the stored author. A fresh Author::make("a1") would be added along with the
        // book and refused as a duplicate key.
        book->setAuthor(db->object<Author>("a1"));
        // The two escaped bytes are one character in UTF-8, so a text outside ASCII takes the
        // round trip too.
        book->setString(Book::Properties::title, "T\xC3\xA9");
        ASSERT_TRUE(db->add(book).has_value());
        inside = read(*db);
    });
    // Checked against the original as well: if both reads cut the text to the same length,
    // comparing them with each other would not notice.
    EXPECT_EQ(std::get<0>(inside), longName);
    onOtherThread([&] {
        auto other = *Database::forCurrentThread(testConfiguration(dir));
        EXPECT_EQ(read(*other), inside);
    });
}

TEST(Database, RefusesADuplicatePrimaryKeyAndKeepsWhatIsStored) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] {
        auto author = Author::make("a1");
        author->setString(Author::Properties::name, "first");
        ASSERT_TRUE(db->add(author).has_value());

        auto twin = Author::make("a1");
        twin->setString(Author::Properties::name, "second");
        // The refusal comes back as a result and leaves the transaction open, so the block goes on
        // and its commit still stores the first author.
        auto refused = db->add(twin);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().domain, "SQLite");
        // A refused object stays unmanaged, as it was before the add.
        EXPECT_FALSE(twin->isManaged());

        // A graph whose second object collides is refused as a whole: the new book is not stored either.
        auto book = Book::make("b1");
        book->setAuthor(Author::make("a1"));
        EXPECT_FALSE(db->add(book).has_value());
        EXPECT_FALSE(book->isManaged());
    });
    // Read after the commit: the first author kept its name, and neither the twin nor the book's
    // author left a second row.
    EXPECT_EQ(db->object<Author>("a1")->string(Author::Properties::name), "first");
    EXPECT_FALSE(db->object<Book>("b1"));
    EXPECT_EQ(db->objects<Author>().size(), 1u);
}

TEST(Database, AddOrUpdateOverwritesTheRowWithTheSameKey) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] {
        auto author = Author::make("a1");
        author->setString(Author::Properties::name, "old");
        author->setOptionalString(Author::Properties::nickname, "nick");
        ASSERT_TRUE(db->add(author).has_value());
        // The nickname is left unset here, so the update must write its null over the stored
        // "nick".
        auto replacement = Author::make("a1");
        replacement->setString(Author::Properties::name, "new");
        db->addOrUpdate(replacement);
        // No row has the key a2, so this call takes the other path and inserts one.
        db->addOrUpdate(Author::make("a2"));
    });
    auto a1 = db->object<Author>("a1");
    EXPECT_EQ(a1->string(Author::Properties::name), "new");
    EXPECT_EQ(a1->optionalString(Author::Properties::nickname), std::nullopt); // every property takes the new value
    EXPECT_EQ(db->objects<Author>().size(), 2u);
}

TEST(Database, DeletingClearsLinksAndInvalidatesTheObject) {
    TempDir dir;
    auto db = openTest(dir);
    std::shared_ptr<Book> book;
    db->write([&] {
        book = Book::make("b1");
        book->setAuthor(Author::make("a1"));
        ASSERT_TRUE(db->add(book).has_value());
    });
    // The author goes in a later transaction than the one that added it, while the test still
    // holds the book that links to it.
    db->write([&] { db->remove(book->author()); });
    // The held book must show the cleared link without being fetched again; the other connection
    // then confirms that the row in the file lost it too.
    EXPECT_FALSE(book->author());
    onOtherThread([&] {
        auto other = *Database::open(testConfiguration(dir));
        EXPECT_FALSE(other->object<Book>("b1")->author());
    });
    db->write([&] { db->remove(std::vector{book}); });
    EXPECT_TRUE(book->isInvalidated());
    EXPECT_FALSE(db->object<Book>("b1"));
}

TEST(Database, HandsOutOneInstancePerRowWithinAWriteBlock) {
    TempDir dir;
    auto db = openTest(dir);
    // Added in an earlier block, so the instance examined below comes from a lookup and not from
    // the add.
    db->write([&] { ASSERT_TRUE(db->add(Author::make("a1")).has_value()); });
    db->write([&] {
        // A raw pointer, because a shared_ptr here would itself keep the object alive and the test
        // would prove nothing.
        const Author* first = nullptr;
        {
            auto author = db->object<Author>("a1");
            author->flag = true;
            first = author.get();
        } // the caller let go of it; the block still holds it
        auto again = db->object<Author>("a1");
        EXPECT_EQ(again.get(), first);
        // A new object could by chance land at the old address, so the flag set through the first
        // handle is checked as well.
        EXPECT_TRUE(again->flag);
    });
}

TEST(Database, NestedWriteBlockJoinsTheOpenTransaction) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] {
        ASSERT_TRUE(db->add(Author::make("outer")).has_value());
        db->write([&] { ASSERT_TRUE(db->add(Author::make("inner")).has_value()); });
        // The end of the inner block must not commit; only the outermost block does. The other
        // connection therefore counts 0 authors here and 2 after the outer block.
        EXPECT_TRUE(db->isInWriteTransaction());
        // Nothing is committed until the outer block ends.
        EXPECT_EQ(onOtherThread([&] { return (*Database::open(testConfiguration(dir)))->objects<Author>().size(); }),
                  0u);
    });
    EXPECT_FALSE(db->isInWriteTransaction());
    EXPECT_EQ(onOtherThread([&] { return (*Database::open(testConfiguration(dir)))->objects<Author>().size(); }), 2u);
}

TEST(Database, TheThreadsConnectionSeesItsOwnUncommittedWrites) {
    TempDir dir;
    auto db = *Database::forCurrentThread(testConfiguration(dir));
    db->write([&] {
        ASSERT_TRUE(db->add(Author::make("a1")).has_value());
        // Same thread and same configuration give the same connection, and with it the rows not
        // committed yet.
        auto same = *Database::forCurrentThread(testConfiguration(dir));
        EXPECT_EQ(same, db);
        EXPECT_TRUE(same->object<Author>("a1"));
    });
    Database::closeAll();
    auto reopened = *Database::forCurrentThread(testConfiguration(dir));
    // The old connection is still held by db, so its address cannot have been reused and the two
    // pointers differ only if a new connection was made.
    EXPECT_NE(reopened, db);
    EXPECT_TRUE(reopened->object<Author>("a1"));
}

TEST(Database, CancelledWriteLeavesNothingAndInvalidatesItsObjects) {
    TempDir dir;
    auto db = openTest(dir);
    auto author = Author::make("a1");
    db->beginWrite();
    ASSERT_TRUE(db->add(author).has_value());
    db->cancelWrite();
    // The add turned the caller's own object into a managed one. With its row rolled back it must
    // report itself invalid.
    EXPECT_TRUE(author->isInvalidated());
    EXPECT_FALSE(db->object<Author>("a1"));
}

// A commit that cannot write its pages (here: past the file-size limit, as on a full disk) comes back as an error,
// leaves nothing stored and the connection usable.
TEST(Database, AFailedCommitIsRolledBackAndReported) {
    TempDir dir;
    auto db = openTest(dir);
    // Committed before the limit is set, so that the rollback can be seen to spare earlier data.
    db->write([&] { ASSERT_TRUE(db->add(Author::make("kept")).has_value()); });
    db->beginWrite();
    // 200 names of 2000 characters are about 400,000 bytes that have to reach the disk.
    for (int i = 0; i < 200; ++i) {
        auto author = Author::make("a" + std::to_string(i));
        author->setString(Author::Properties::name, std::string(2000, 'x'));
        ASSERT_TRUE(db->add(author).has_value());
    }
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The signal's default action ends the process. Once it is ignored, a write past the limit
    // fails with an error that the commit can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = previous;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    tight.rlim_cur = 0; // no file may grow
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    auto committed = db->tryCommitWrite();
    // Both the limit and the handler apply to the whole process, and a failing ASSERT leaves the
    // test at once, so they are put back before anything about the commit is checked.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(committed.has_value());
    EXPECT_FALSE(committed.error().detail.empty());
    // The failed commit has also ended the transaction, so the caller starts over with beginWrite
    // and does not cancel.
    EXPECT_FALSE(db->isInWriteTransaction());
    EXPECT_FALSE(db->object<Author>("a0"));
    EXPECT_TRUE(db->object<Author>("kept"));
    db->beginWrite();
    ASSERT_TRUE(db->add(Author::make("after")).has_value());
    EXPECT_TRUE(db->tryCommitWrite().has_value());
    EXPECT_TRUE(db->object<Author>("after"));
}

TEST(Database, AReadBlockSeesOneVersion) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] { ASSERT_TRUE(db->add(Author::make("a1")).has_value()); });
    db->read([&] {
        // This read comes before the other connection's commit, so the block's version is the one
        // with a single author.
        EXPECT_EQ(db->objects<Author>().size(), 1u);
        onOtherThread([&] {
            auto writer = *Database::open(testConfiguration(dir));
            writer->write([&] { ASSERT_TRUE(writer->add(Author::make("a2")).has_value()); });
        });
        // The second author is committed by now, yet the open block must go on counting one; the
        // read after the block counts two.
        EXPECT_EQ(db->objects<Author>().size(), 1u);
    });
    EXPECT_EQ(db->objects<Author>().size(), 2u);
}

// Values read inside transactions are kept for the next read; every way a row can change under them must show.
TEST(Database, ValuesReadAgainFollowEveryChangeOfTheirRow) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] {
        auto book = Book::make("b1", 30);
        book->setAuthor(Author::make("a1"));
        ASSERT_TRUE(db->add(book).has_value());
    });
    // These two handles are kept through all the blocks below, so stale values would show up in
    // them.
    auto author = db->object<Author>("a1");
    auto book = db->object<Book>("b1");
    db->write([&] {
        EXPECT_EQ(author->integer(Author::Properties::rank), 7);
        author->setInteger(Author::Properties::rank, 8); // a setter
        EXPECT_EQ(author->integer(Author::Properties::rank), 8);
        db->query<Author>().setValue(Author::Properties::rank, std::int64_t{9}); // one statement over the rows
        EXPECT_EQ(author->integer(Author::Properties::rank), 9);
        // Reads the link before the removal, so that there is a kept value which the removal has
        // to put out of date.
        ASSERT_TRUE(book->author());
        db->remove(author); // the link is cleared by the database itself
        EXPECT_FALSE(book->author());
    });
    db->write([&] {
        auto again = Author::make("a2");
        ASSERT_TRUE(db->add(again).has_value());
        book->setAuthor(again);
        EXPECT_EQ(book->author()->string(Author::Properties::id), "a2");
        // Replacing the link must leave the book's other columns as they were.
        EXPECT_EQ(book->real(Book::Properties::published), 30);
    });

    // A rollback takes back what was read after its writes.
    db->beginWrite();
    book->setString(Book::Properties::title, "draft");
    EXPECT_EQ(book->string(Book::Properties::title), "draft");
    db->cancelWrite();
    // The setter's "draft" was read back inside the cancelled transaction; the title must return
    // to its stored value, the empty default.
    db->read([&] { EXPECT_EQ(book->string(Book::Properties::title), ""); });

    // Another connection's commit shows in the next transaction.
    db->read([&] { EXPECT_EQ(book->real(Book::Properties::published), 30); });
    // The read just before left 30 as a kept value, so the 31 written here tests whether the next
    // read and the next write notice a commit made elsewhere.
    onOtherThread([&] {
        auto other = *Database::open(testConfiguration(dir));
        other->write([&] { other->object<Book>("b1")->setReal(Book::Properties::published, 31); });
    });
    db->read([&] { EXPECT_EQ(book->real(Book::Properties::published), 31); });
    db->write([&] { EXPECT_EQ(book->real(Book::Properties::published), 31); });
}

TEST(Database, SettingAManagedObjectOutsideAWriteIsABug) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] { ASSERT_TRUE(db->add(Author::make("a1")).has_value()); });
    auto author = db->object<Author>("a1");
    // The statement runs in a child process, which must die with "inWrite" in its error output;
    // the test's own process goes on.
    EXPECT_DEATH(author->setString(Author::Properties::name, "x"), "inWrite");
}

TEST(Database, ReportsSizesAndCompactsOnlyWhenAlone) {
    TempDir dir;
    auto db = openTest(dir);
    db->write([&] {
        for (int i = 0; i < 2000; ++i) {
            auto author = Author::make("a" + std::to_string(i));
            author->setString(Author::Properties::name, std::string(200, 'x'));
            ASSERT_TRUE(db->add(author).has_value());
        }
    });
    db->write([&] { db->removeAll(db->objects(Author::schema())); });
    const auto total = db->fileSize();
    // Deleting rows frees pages inside the file without shrinking it: less than a third of it may
    // still be in use.
    EXPECT_LT(db->usedSize() * 3, total); // most pages are free now
    {
        // Lives until the brace below. While it is open the compaction must decline, which is an
        // answer of false and not an error.
        auto second = *Database::open(testConfiguration(dir));
        EXPECT_EQ(Database::openConnectionCount(testConfiguration(dir).path), 2);
        // The fallback is the opposite of the expected answer, here and in the call after the
        // block, so an error fails the check instead of passing for a plain false or true.
        EXPECT_EQ(db->compact().value_or(true), false);
    }
    EXPECT_EQ(db->compact().value_or(false), true);
    EXPECT_LT(db->fileSize(), total);
    EXPECT_EQ(db->usedSize(), db->fileSize());
}

// The log is emptied once no reader keeps an older snapshot; while one does, the checkpoint says so, waits only a
// moment and loses nothing.
TEST(Database, ACheckpointEmptiesTheLogOnceNoReaderHoldsAnOlderSnapshot) {
    TempDir dir;
    auto db = openTest(dir);
    // SQLite keeps its write-ahead log beside the database file, under the same name with this
    // suffix.
    const auto log = std::filesystem::path(testConfiguration(dir).path.string() + "-wal");
    auto addAuthors = [&](int from, int count) {
        db->write([&] {
            for (int i = from; i < from + count; ++i) {
                auto author = Author::make("a" + std::to_string(i));
                author->setString(Author::Properties::name, std::string(300, 'x'));
                ASSERT_TRUE(db->add(author).has_value());
            }
        });
    };
    addAuthors(0, 500);
    // Two promises fix the order of the threads: the first says that the reader has its snapshot,
    // the second lets it go after the checkpoint was tried.
    std::promise<void> reading, written;
    auto reader = std::async(std::launch::async, [&] {
        auto other = *Database::open(testConfiguration(dir));
        other->read([&] {
            // The count is read before the signal, so the snapshot with 500 authors is in place
            // when the main thread writes the next 500.
            EXPECT_EQ(other->objects<Author>().size(), 500u);
            reading.set_value();
            written.get_future().wait();
        });
    });
    reading.get_future().wait();
    addAuthors(500, 500);
    EXPECT_FALSE(db->checkpoint()); // the reader's snapshot is in the log
    EXPECT_GT(std::filesystem::file_size(log), 0u);
    // Has to come before reader.get(): the reader waits for this signal inside its read block, and
    // the two threads would otherwise wait for each other.
    written.set_value();
    reader.get();
    EXPECT_TRUE(db->checkpoint());
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    // 500 authors from each of the two writes: emptying the log must have moved them into the
    // database file.
    EXPECT_EQ(onOtherThread([&] { return (*Database::open(testConfiguration(dir)))->objects<Author>().size(); }),
              1000u);
}

TEST(Database, RefusesAFileOfANewerSchemaVersion) {
    TempDir dir;
    auto configuration = testConfiguration(dir);
    configuration.schemaVersion = 2;
    // Creates the file at version 2. The same configuration with version 1 then plays the older
    // program that finds it.
    ASSERT_TRUE(Database::open(configuration).has_value());
    configuration.schemaVersion = 1;
    auto refused = Database::open(configuration);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().domain, "SQLite");
}

// An open that has to create tables while another connection writes is a result, whatever the wait allowed.
TEST(Database, AnOpenThatFindsTheFileBusyPastItsWaitIsAResult) {
    TempDir dir;
    auto writer = openTest(dir);
    // Takes the write lock and holds it, with nothing written, until the cancel below.
    writer->beginWrite();
    auto configuration = testConfiguration(dir);
    configuration.schemaVersion = 2; // a newer program: its open takes the write lock to add its tables
    // With no wait allowed the open meets the lock at once, so the test does not depend on timing.
    configuration.busyTimeoutMilliseconds = 0;
    auto refused = Database::open(configuration);
    ASSERT_FALSE(refused.has_value());
    // SQLite's extended codes keep the primary code in their low byte: 517, for one, is 2 * 256 +
    // 5, and the mask leaves 5.
    EXPECT_EQ(refused.error().code & 0xff, 5); // SQLITE_BUSY, whichever kind
    writer->cancelWrite();
    // The same configuration opens once the lock is free, still without any wait, so the refusal
    // came from the lock alone.
    EXPECT_TRUE(Database::open(configuration).has_value());
}

} // namespace
} // namespace tarvel::test
