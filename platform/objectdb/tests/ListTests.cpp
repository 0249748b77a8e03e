#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/objectdb/List.h"
#include "platform/objectdb/tests/TestModel.h"

namespace tarvel::test {
namespace {

using platform::Database;

std::vector<std::string> ids(const platform::List<Book>& list) {
    std::vector<std::string> result;
    for (const auto& book : list)
        result.push_back(book->id());
    return result;
}

// The first shelf's list as a connection of its own, on another thread, reads it from the file.
std::vector<std::string> storedIds(const TempDir& dir) {
    return std::async(std::launch::async,
                      [&] {
                          auto other = *Database::open(testConfiguration(dir));
                          return ids(other->objects<Shelf>().at(0)->books());
                      })
        .get();
}

TEST(List, FollowsAModelVectorThroughRandomEditsAndPersistsTheOrder) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    std::vector<std::string> model;
    std::mt19937 random(7);
    db->write([&] {
        auto shelf = db->objects<Shelf>().at(0);
        auto books = shelf->books();
        std::vector<std::shared_ptr<Book>> pool;
        for (int i = 0; i < 40; ++i) {
            pool.push_back(Book::make("b" + std::to_string(i)));
            ASSERT_TRUE(db->add(pool.back()).has_value());
        }
        for (int step = 0; step < 3000; ++step) {
            const auto n = model.size();
            const int choice = static_cast<int>(random() % 10);
            const auto& book = pool[random() % pool.size()]; // duplicates on purpose
            if (choice < 5 || n == 0) {
                // Half of the insertions hit one spot, so the gaps between ranks run out and get respaced.
                const std::size_t at = choice < 2 ? std::min<std::size_t>(n, 3) : random() % (n + 1);
                books.insert(at, book);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), book->id());
            } else if (choice < 7) {
                books.append(book);
                model.push_back(book->id());
            } else if (choice < 9) {
                const std::size_t at = random() % n;
                books.remove(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (step % 500 == 0) {
                books.removeAll();
                model.clear();
            }
            ASSERT_EQ(books.count(), model.size());
        }
        EXPECT_EQ(ids(books), model);
        const auto probe = pool[3];
        const auto first = std::find(model.begin(), model.end(), probe->id());
        EXPECT_EQ(books.indexOf(*probe),
                  first == model.end() ? std::nullopt
                                       : std::optional<std::size_t>(static_cast<std::size_t>(first - model.begin())));
        EXPECT_EQ(books.contains(*probe), first != model.end());
    });
    const auto stored = storedIds(dir);
    EXPECT_EQ(stored, model);
}

// Deferred insertions, in transactions that commit or roll back, among removals and the queries, backlinks and
// deletes that must see them: the list, its queries and the stored rows follow the model throughout.
TEST(List, DeferredInsertionsFollowAModelVectorThroughEditsQueriesAndRollbacks) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    std::vector<std::string> model;
    std::mt19937 random(11);
    std::vector<std::string> pool;
    db->write([&] {
        for (int i = 0; i < 40; ++i) {
            pool.push_back("b" + std::to_string(i));
            ASSERT_TRUE(db->add(Book::make(pool.back())).has_value());
        }
    });
    for (int transaction = 0; transaction < 12; ++transaction) {
        const bool rollsBack = transaction % 4 == 3;
        const auto before = model;
        db->beginWrite();
        db->deferListInserts();
        auto books = db->objects<Shelf>().at(0)->books();
        for (int step = 0; step < 300; ++step) {
            const auto n = model.size();
            const int choice = static_cast<int>(random() % 20);
            const auto& id = pool[random() % pool.size()];
            if (choice < 10 || n == 0) {
                // Most insertions at one spot, so runs outgrow their gaps and stored neighbours are renumbered.
                const std::size_t at = choice < 6 ? std::min<std::size_t>(n, 5) : random() % (n + 1);
                books.insert(at, db->object<Book>(id));
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), id);
            } else if (choice < 14) {
                books.append(db->object<Book>(id));
                model.push_back(id);
            } else if (choice < 17) {
                const std::size_t at = random() % n;
                books.remove(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (choice == 17) {
                std::vector<std::string> listed;
                for (const auto& book : books.results())
                    listed.push_back(book->id());
                ASSERT_EQ(listed, model) << "a query over the list, step " << step;
            } else if (choice == 18) {
                const auto listings = static_cast<std::size_t>(std::count(model.begin(), model.end(), id));
                ASSERT_EQ(db->object<Book>(id)->shelves().count(), listings) << "backlinks, step " << step;
            } else if (step == 150 && transaction == 5) {
                db->remove(db->object<Book>(id));
                std::erase(model, id);
                std::erase(pool, id);
            }
            ASSERT_EQ(books.count(), model.size());
        }
        ASSERT_EQ(ids(books), model);
        if (rollsBack) {
            db->cancelWrite();
            model = before;
        } else {
            db->commitWrite();
        }
        const auto stored = storedIds(dir);
        ASSERT_EQ(stored, model) << "after transaction " << transaction;
        ASSERT_EQ(ids(db->objects<Shelf>().at(0)->books()), model);
    }
}

// Ordered insertions of new books, deferred and at once, with ties among themselves and with listed books, between
// reads, plain insertions, removals, queries and deletes of waiting books, in transactions that commit or roll back:
// the list follows a model that places each book after those of its date, and the stored rows follow it too.
TEST(List, OrderedInsertionsKeepTheOrderOfSingleOnesWhetherDeferredOrNot) {
    for (const bool deferred : {true, false}) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        TempDir dir;
        auto db = *Database::open(testConfiguration(dir));
        std::vector<std::pair<double, std::string>> model; // newest first
        auto modelIds = [&] {
            std::vector<std::string> listed;
            for (const auto& [date, id] : model)
                listed.push_back(id);
            return listed;
        };
        std::mt19937 random(5);
        int made = 0;
        for (int transaction = 0; transaction < 8; ++transaction) {
            const bool rollsBack = transaction % 4 == 2;
            const auto before = model;
            db->beginWrite();
            if (deferred)
                db->deferListInserts();
            auto books = db->objects<Shelf>().at(0)->books();
            for (int step = 0; step < 120; ++step) {
                const int choice = static_cast<int>(random() % 12);
                if (choice < 7 || model.empty()) {
                    const double date = static_cast<double>(random() % 30); // ties on purpose
                    const std::string id = "n" + std::to_string(made++);
                    books.insertOrdered(Book::make(id, date), Book::Properties::published);
                    const auto at = std::find_if(model.begin(), model.end(),
                                                 [&](const auto& listed) { return listed.first < date; });
                    model.insert(at, {date, id});
                } else if (choice == 7) {
                    // A plain insertion at the head; its date keeps the order a model of dates describes.
                    const std::string id = "h" + std::to_string(made++);
                    books.insert(0, Book::make(id, 1000 + made));
                    model.insert(model.begin(), {1000.0 + made, id});
                } else if (choice == 8) {
                    const std::size_t at = random() % model.size();
                    books.remove(at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                } else if (choice == 9) {
                    std::vector<std::string> listed;
                    for (const auto& book : books.results())
                        listed.push_back(book->id());
                    ASSERT_EQ(listed, modelIds()) << "a query over the list, step " << step;
                } else if (choice == 10) {
                    const std::string id = "n" + std::to_string(made - 1); // most likely still waiting
                    if (auto book = db->object<Book>(id)) {
                        db->remove(book);
                        std::erase_if(model, [&](const auto& listed) { return listed.second == id; });
                    }
                } else {
                    const std::size_t at = random() % model.size();
                    ASSERT_EQ(books.at(at)->id(), model[at].second) << "step " << step;
                }
            }
            ASSERT_EQ(ids(books), modelIds());
            if (rollsBack) {
                db->cancelWrite();
                model = before;
            } else {
                db->commitWrite();
            }
            ASSERT_EQ(storedIds(dir), modelIds()) << "after transaction " << transaction;
        }
    }
}

// Batches merged into a list many chunks long, at its head, its end and among its elements, with removals that write
// a batch halfway through a transaction: the order, the reads by index and the stored rows follow the model.
TEST(List, OrderedBatchesKeepALongListInOrder) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    std::vector<std::pair<double, std::string>> model; // newest first
    std::mt19937 random(3);
    int made = 0;
    for (int transaction = 0; transaction < 6; ++transaction) {
        db->beginWrite();
        db->deferListInserts();
        auto books = db->objects<Shelf>().at(0)->books();
        for (int step = 0; step < 1500; ++step) {
            if (step == 700 && !model.empty()) {
                const std::size_t at = random() % model.size();
                books.remove(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                continue;
            }
            // Mostly spread over the list, some past either end of it, ties on purpose.
            const int where = static_cast<int>(random() % 10);
            const double date = where == 0 ? 100000.0 + made : where == 1 ? -1.0 - made : random() % 5000;
            const std::string id = "n" + std::to_string(made++);
            books.insertOrdered(Book::make(id, date), Book::Properties::published);
            const auto at =
                std::find_if(model.begin(), model.end(), [&](const auto& listed) { return listed.first < date; });
            model.insert(at, {date, id});
        }
        ASSERT_EQ(books.count(), model.size());
        for (int probe = 0; probe < 50; ++probe) {
            const std::size_t at = random() % model.size();
            ASSERT_EQ(books.at(at)->id(), model[at].second) << "transaction " << transaction << ", index " << at;
        }
        db->commitWrite();
        std::vector<std::string> expected;
        for (const auto& [date, id] : model)
            expected.push_back(id);
        ASSERT_EQ(storedIds(dir), expected) << "after transaction " << transaction;
        ASSERT_EQ(ids(db->objects<Shelf>().at(0)->books()), expected);
    }
}

// The resident kilobytes of this process's maps of the file.
std::size_t mappedKilobytes(const std::filesystem::path& file) {
    std::ifstream maps("/proc/self/smaps");
    std::size_t total = 0;
    bool inFile = false;
    for (std::string line; std::getline(maps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
            inFile = line.ends_with(" " + file.string());
        else if (inFile && line.starts_with("Rss:"))
            total += std::stoul(line.substr(4));
    }
    return total;
}

// An idle connection lets go of its cached lists, pages and mapped pages and reads them again; inside a write it keeps
// them, since the transaction's deferred list rows live there until the commit.
TEST(List, MemoryLetGoBetweenTransactionsIsReadAgainAndAWriteKeepsItsDeferredRows) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    std::vector<std::string> expected;
    db->write([&] {
        auto books = db->objects<Shelf>().at(0)->books();
        for (int i = 0; i < 2000; ++i) {
            auto book = Book::make("b" + std::to_string(i), i);
            book->setString(Book::Properties::title, std::string(200, 't'));
            books.insertOrdered(book, Book::Properties::published);
            expected.insert(expected.begin(), book->id());
        }
    });
    ASSERT_TRUE(db->checkpoint()); // read from the file, not the log, so through the map
    db->read([&] { ASSERT_EQ(ids(db->objects<Shelf>().at(0)->books()), expected); });
    const auto filled = db->pageCacheBytes();
    const auto file = testConfiguration(dir).path;
    ASSERT_GT(mappedKilobytes(file), 0u);
    db->releaseMemory();
    EXPECT_LT(db->pageCacheBytes(), filled / 4);
    EXPECT_EQ(mappedKilobytes(file), 0u);
    db->read([&] { EXPECT_EQ(ids(db->objects<Shelf>().at(0)->books()), expected); });

    db->beginWrite();
    db->deferListInserts();
    auto books = db->objects<Shelf>().at(0)->books();
    books.insertOrdered(Book::make("newest", 5000), Book::Properties::published);
    books.insertOrdered(Book::make("middle", 999.5), Book::Properties::published);
    db->releaseMemory();
    db->commitWrite();
    expected.insert(expected.begin(), "newest");
    expected.insert(expected.begin() + 1001, "middle");
    EXPECT_EQ(ids(db->objects<Shelf>().at(0)->books()), expected);
    EXPECT_EQ(storedIds(dir), expected);
}

// Every batch ties with the stored dates, so each goes in at the same places, after the rows of its date: the gaps
// there must last for many batches, or the stored neighbours are renumbered (a statement per row) nearly every time.
TEST(List, BatchesTyingWithStoredDatesRenumberFewStoredRows) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    constexpr int kDates = 10;
    std::vector<std::vector<std::string>> byDate(kDates); // newest first, each in the order added
    std::uint64_t commitStatements = 0;
    int made = 0;
    for (int transaction = 0; transaction < 80; ++transaction) {
        db->beginWrite();
        db->deferListInserts();
        auto books = db->objects<Shelf>().at(0)->books();
        for (int i = 0; i < 50; ++i) {
            const int date = i % kDates;
            const std::string id = "n" + std::to_string(made++);
            books.insertOrdered(Book::make(id, kDates - date), Book::Properties::published);
            byDate[static_cast<std::size_t>(date)].push_back(id);
        }
        const auto before = Database::statementCount();
        db->commitWrite();
        commitStatements += Database::statementCount() - before;
    }
    std::vector<std::string> expected;
    for (const auto& ids : byDate)
        expected.insert(expected.end(), ids.begin(), ids.end());
    ASSERT_EQ(storedIds(dir), expected);
    EXPECT_EQ(ids(db->objects<Shelf>().at(0)->books()), expected);
    // A commit costs three statements, its 50 rows written in one; each stored row renumbered costs one more (the
    // gaps cut to a run's share of them renumbered 720 rows here).
    EXPECT_LT(commitStatements, 80u * 3 + 300) << commitStatements;
}

TEST(List, MirrorReadsTheStoredListBackwards) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    auto shelf = std::make_shared<Shelf>(); // unmanaged: the same rules before and after the add
    auto b2 = Book::make("b2");
    for (const auto& book : {Book::make("b1"), b2, Book::make("b3"), b2})
        shelf->books().append(book);
    EXPECT_EQ(ids(shelf->backwards()), (std::vector<std::string>{"b2", "b3", "b2", "b1"}));
    db->write([&] { ASSERT_TRUE(db->add(shelf).has_value()); });
    const auto backwards = shelf->backwards();
    EXPECT_EQ(ids(backwards), (std::vector<std::string>{"b2", "b3", "b2", "b1"}));
    EXPECT_EQ(backwards.at(3)->id(), "b1");
    EXPECT_EQ(backwards.indexOf(*shelf->books().at(1)), 0u);      // b2: the last stored copy reads first
    EXPECT_EQ(shelf->books().indexOf(*shelf->books().at(3)), 1u); // the same row: its first copy
}

TEST(List, DeletingAnObjectTakesItOutOfEveryList) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    std::shared_ptr<Shelf> shelf;
    db->write([&] {
        shelf = db->objects<Shelf>().at(0);
        for (const auto* id : {"b1", "b2", "b1", "b3"})
            shelf->books().append(db->object<Book>(id) ? db->object<Book>(id) : Book::make(id));
        auto other = std::make_shared<Shelf>();
        other->books().append(db->object<Book>("b1"));
        ASSERT_TRUE(db->add(other).has_value());
        EXPECT_EQ(db->object<Book>("b1")->shelves().count(), 3u); // once per listing
    });
    EXPECT_EQ(ids(shelf->books()), (std::vector<std::string>{"b1", "b2", "b1", "b3"}));
    db->write([&] { db->remove(db->object<Book>("b1")); });
    EXPECT_EQ(ids(shelf->books()), (std::vector<std::string>{"b2", "b3"}));
    EXPECT_EQ(ids(shelf->backwards()), (std::vector<std::string>{"b3", "b2"}));
    EXPECT_EQ(db->objects<Shelf>().at(1)->books().count(), 0u);
}

TEST(List, SeesWhatAnotherConnectionCommitted) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    auto shelf = db->objects<Shelf>().at(0);
    EXPECT_EQ(shelf->books().count(), 0u); // now cached
    std::async(std::launch::async, [&] {
        auto other = *Database::open(testConfiguration(dir));
        other->write([&] { other->objects<Shelf>().at(0)->books().append(Book::make("b1")); });
    }).get();
    EXPECT_EQ(ids(shelf->books()), (std::vector<std::string>{"b1"}));
}

// An element's column read by index, as a sorted insert's search reads it, after each way its row can change: the
// list keeps what it read, and none of these may leave it showing the old value.
TEST(List, AnElementsColumnReadByIndexFollowsEveryChangeOfItsRow) {
    struct Case {
        const char* name;
        std::function<void(Database& db)> change; // leaves "b1" published at 5 (the others at their index)
        bool insideTheReads = false;              // reads and change in one write transaction
    };
    Database::Configuration configuration; // the case's file, for another connection
    auto setB1 = [](Database& db) { db.object<Book>("b1")->setReal(Book::Properties::published, 5); };
    const std::vector<Case> cases = {
        {"a setter in its own transaction", [&](Database& db) { db.write([&] { setB1(db); }); }},
        {"a setter in the reading transaction", setB1, true},
        {"a setter of another column, then of this one",
         [&](Database& db) {
             db.object<Book>("b1")->setString(Book::Properties::title, "t");
             setB1(db);
         },
         true},
        {"one statement over the rows",
         [](Database& db) {
             db.write([&] {
                 db.query<Book>()
                     .filter(platform::Field(Book::Properties::id) == std::string("b1"))
                     .setValue(Book::Properties::published, 5.0);
             });
         }},
        {"another connection's commit",
         [&](Database&) {
             std::async(std::launch::async, [&] {
                 auto other = *Database::open(configuration);
                 other->write([&] { other->object<Book>("b1")->setReal(Book::Properties::published, 5); });
             }).get();
         }},
        {"a rolled-back write after the change",
         [&](Database& db) {
             db.write([&] { setB1(db); });
             db.beginWrite();
             db.object<Book>("b1")->setReal(Book::Properties::published, 9);
             (void)db.objects<Shelf>().at(0)->books().valueAt(1, Book::Properties::published);
             db.cancelWrite();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        configuration = testConfiguration(dir);
        auto db = *Database::open(configuration);
        auto shelf = db->objects<Shelf>().at(0);
        db->write([&] {
            for (int i = 0; i < 3; ++i)
                shelf->books().append(Book::make("b" + std::to_string(i), i));
        });
        auto published = [&](std::size_t index) {
            return platform::realValue(shelf->books().valueAt(index, Book::Properties::published));
        };
        auto check = [&] {
            EXPECT_EQ(published(1), 5.0);
            EXPECT_EQ(platform::realValue(shelf->backwards().valueAt(1, Book::Properties::published)), 5.0);
            EXPECT_EQ(published(0), 0.0);
            EXPECT_EQ(published(2), 2.0);
        };
        if (c.insideTheReads) {
            db->write([&] {
                EXPECT_EQ(published(1), 1.0);
                c.change(*db);
                check();
            });
        } else {
            db->read([&] { EXPECT_EQ(published(1), 1.0); });
            EXPECT_EQ(published(1), 1.0);
            c.change(*db);
            check();
            db->read(check);
        }
    }
}

// A filtered list read a few rows at a time: list order, at most the count, and the same rows whether the keys were
// read before or a write came in between.
TEST(List, APrefixOfAFilteredListKeepsListOrder) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    auto shelf = db->objects<Shelf>().at(0);
    db->write([&] {
        for (int i = 0; i < 10; ++i)
            shelf->books().append(Book::make("b" + std::to_string(9 - i), i % 2 == 0 ? 1 : 0));
    });
    auto odd = shelf->books().filter(platform::Field(Book::Properties::published) == 1.0);
    auto prefixIds = [](const std::vector<std::shared_ptr<Book>>& books) {
        std::vector<std::string> result;
        for (const auto& book : books)
            result.push_back(book->id());
        return result;
    };
    EXPECT_EQ(prefixIds(odd.prefix(3)), (std::vector<std::string>{"b9", "b7", "b5"}));
    EXPECT_EQ(prefixIds(odd.prefix(9)), (std::vector<std::string>{"b9", "b7", "b5", "b3", "b1"}));
    EXPECT_TRUE(odd.prefix(0).empty());
    EXPECT_EQ(odd.count(), 5u);
    (void)odd.objects(); // the keys are read now
    EXPECT_EQ(prefixIds(odd.prefix(2)), (std::vector<std::string>{"b9", "b7"}));
    db->write([&] { shelf->books().insert(0, Book::make("new", 1)); });
    EXPECT_EQ(prefixIds(odd.prefix(2)), (std::vector<std::string>{"new", "b9"}));
}

// Rows found through an index first are the same rows in the same order, whatever the source: what changes is only
// the way SQLite reaches them.
TEST(List, RowsFoundThroughAnIndexKeepTheirSourcesRowsAndOrder) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    auto shelf = db->objects<Shelf>().at(0);
    std::shared_ptr<Author> wanted;
    db->write([&] {
        wanted = Author::make("wanted");
        auto other = Author::make("other");
        ASSERT_TRUE(db->add(wanted).has_value());
        ASSERT_TRUE(db->add(other).has_value());
        for (int i = 0; i < 12; ++i) {
            // Dates out of list order, and ties, so that neither the index nor the keys give the list's order.
            auto book = Book::make("b" + std::to_string(i), (i * 7) % 5);
            book->setString(Book::Properties::title, "title " + std::to_string(i));
            book->setAuthor(i % 3 == 0 ? other : wanted);
            shelf->books().insert(static_cast<std::size_t>(i % 2 == 0 ? 0 : i / 2), book);
        }
    });
    const auto byAuthor = platform::Field(Book::Properties::author) == *wanted;
    const platform::ObjectSchema::Index index = {Book::Properties::author, Book::Properties::published};
    struct Case {
        const char* name;
        platform::Results<Book> results;
    };
    const std::vector<Case> cases = {
        {"a list", shelf->books().filter(byAuthor)},
        {"a list read backwards", shelf->backwards().filter(byAuthor)},
        {"a list sorted", shelf->books().filter(byAuthor).sorted(Book::Properties::published, false)},
        {"every row", db->query<Book>().filter(byAuthor)},
        {"an owner's backlinks",
         wanted->backlinks<Book>(Author::Properties::books).filter(platform::Field(Book::Properties::published) > 0.0)},
    };
    const auto read = [](const platform::Results<Book>& results) {
        std::vector<std::string> seen;
        for (const auto& book : results)
            seen.push_back(book->id());
        for (const auto& book : results.prefix(3))
            seen.push_back("prefix " + book->id());
        for (const auto& title : results.values(Book::Properties::title))
            seen.push_back(std::get<std::string>(title));
        seen.push_back("count " + std::to_string(results.count()));
        seen.push_back("latest " + std::to_string(std::get<double>(results.maximum(Book::Properties::published))));
        return seen;
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto plain = read(test.results);
        ASSERT_GT(plain.size(), 8u); // several rows, of which the order can differ
        EXPECT_EQ(read(test.results.through(index)), plain);
        EXPECT_EQ(read(test.results.through(index).filter(platform::Field(Book::Properties::published) < 4.0)),
                  read(test.results.filter(platform::Field(Book::Properties::published) < 4.0)));
    }
}

// A loop over a list inside a loop over the same list value: each iteration reads its own snapshot, as Results does.
TEST(List, NestedIterationsOfOneValueEachKeepTheirOwnSnapshot) {
    TempDir dir;
    auto db = *Database::open(testConfiguration(dir));
    db->write([&] {
        auto shelf = db->objects<Shelf>().at(0);
        for (const auto* id : {"b1", "b2", "b3"})
            shelf->books().append(Book::make(id));
        auto author = std::make_shared<Author>();
        author->setString(Author::Properties::id, "a");
        ASSERT_TRUE(db->add(author).has_value());
        for (const auto& book : shelf->books())
            book->setAuthor(author);

        const auto books = shelf->books();
        std::vector<std::string> pairs;
        for (const auto& outer : books)
            for (const auto& inner : books)
                pairs.push_back(outer->id() + inner->id());
        EXPECT_EQ(pairs,
                  (std::vector<std::string>{"b1b1", "b1b2", "b1b3", "b2b1", "b2b2", "b2b3", "b3b1", "b3b2", "b3b3"}));

        const auto written = author->backlinks<Book>(Author::Properties::books);
        std::size_t visits = 0;
        for (const auto& outer : written) {
            for (const auto& inner : written)
                visits += outer->id() <= inner->id() ? 1 : 0;
        }
        EXPECT_EQ(visits, 6u);
    });
}

} // namespace
} // namespace tarvel::test
