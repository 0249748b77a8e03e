/*
 * Gives the object database tests a small connected model: books link to an author, shelves hold
 * lists of books, and both relations can be followed backwards. Each class declares its property
 * names in a nested struct, and the schema, the accessors and the tests all use those constants.
 * The schemas refer to names of classes further down, so they are defined after the last class.
 * `testConfiguration` registers all three for a database in a temporary directory.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Object.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

// A small model of three types that exercises every kind of property the layer offers.
class Author final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName name{"name"};
        static constexpr platform::PropertyName nickname{"nickname"};
        static constexpr platform::PropertyName score{"score"};
        static constexpr platform::PropertyName active{"active"};
        static constexpr platform::PropertyName rank{"rank"};
        static constexpr platform::PropertyName books{"books"};
    };
    static const platform::ObjectSchema& schema(); // below, once every type has its names
    Author() : Object(schema()) {}
    // Sets the id alone; the other properties keep what a newly constructed object starts with.
    // The author is not in a database until it is added to one.
    static std::shared_ptr<Author> make(std::string id) {
        auto author = std::make_shared<Author>();
        author->setString(Properties::id, id);
        return author;
    }
    using Object::backlinks;
    using Object::boolean;
    using Object::integer;
    using Object::optionalString;
    using Object::real;
    using Object::setBoolean;
    using Object::setInteger;
    using Object::setOptionalString;
    using Object::setReal;
    using Object::setString;
    using Object::string;
    bool flag = false; // in memory only
};

class Book final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName title{"title"};
        static constexpr platform::PropertyName published{"published"};
        static constexpr platform::PropertyName author{"author"};
        static constexpr platform::PropertyName shelves{"shelves"};
    };
    static const platform::ObjectSchema& schema(); // below, once every type has its names
    Book() : Object(schema()) {}
    // `published` is written even when the caller leaves it out, as 0. Title and author stay
    // unset.
    static std::shared_ptr<Book> make(std::string id, double published = 0) {
        auto book = std::make_shared<Book>();
        book->setString(Properties::id, id);
        book->setReal(Properties::published, published);
        return book;
    }
    std::string id() const { return string(Properties::id); }
    std::shared_ptr<Author> author() const { return link<Author>(Properties::author); }
    // The link is written on this side. `Author` offers no setter for its `books`, which its
    // schema defines through this property.
    void setAuthor(const std::shared_ptr<Author>& author) { setLink(Properties::author, author); }
    // Typed as the base class because `Shelf` is not declared yet at this point; the schema is
    // what says that the objects are shelves.
    platform::Backlinks<Object> shelves() const { return backlinks<Object>(Properties::shelves); }
    using Object::real;
    using Object::setReal;
    using Object::setString;
    using Object::string;
};

class Shelf final : public platform::Object {
public:
    // There is no id among the names, and the schema accordingly passes `std::nullopt` where the
    // other two types pass theirs.
    struct Properties {
        static constexpr platform::PropertyName name{"name"};
        static constexpr platform::PropertyName books{"books"};
        static constexpr platform::PropertyName backwards{"backwards"};
    };
    static const platform::ObjectSchema& schema(); // below, once every type has its names
    Shelf() : Object(schema()) {}
    platform::List<Book> books() const { return list<Book>(Properties::books); }
    // Has the same element type as `books`, but goes through the property that the schema defines
    // as the reverse of that list.
    platform::List<Book> backwards() const { return list<Book>(Properties::backwards); }
};

// Inline, because several test files may include this header. The static inside is then still one
// object for the whole program, so the address registered in a configuration is the same
// everywhere.
inline const platform::ObjectSchema& Author::schema() {
    using platform::Property;
    // Types are named by text and properties by constants, so "Book" must match the first argument
    // of that class's schema exactly; the compiler checks only the property. Score, active and
    // rank are given 1.5, true and 7, which can be told apart from zeroed values.
    static const platform::ObjectSchema s(
        "Author", Properties::id,
        {Property::string(Properties::id), Property::string(Properties::name),
         Property::optionalString(Properties::nickname), Property::real(Properties::score, 1.5),
         Property::boolean(Properties::active, true), Property::integer(Properties::rank, 7),
         Property::backlinks(Properties::books, "Book", Book::Properties::author)},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Author>()); });
    return s;
}

inline const platform::ObjectSchema& Book::schema() {
    using platform::Property;
    // `false` is spelt out only to reach the last parameter, which groups `author` with
    // `published`. The backlinks entry names `Shelf::Properties::books`, the reason this
    // definition has to follow `Shelf`.
    static const platform::ObjectSchema s("Book", Properties::id,
                                          {Property::string(Properties::id), Property::string(Properties::title),
                                           Property::real(Properties::published),
                                           Property::link(Properties::author, "Author"),
                                           Property::backlinks(Properties::shelves, "Shelf", Shelf::Properties::books)},
                                          [] { return std::shared_ptr<platform::Object>(std::make_shared<Book>()); },
                                          false, {{Properties::author, Properties::published}});
    return s;
}

inline const platform::ObjectSchema& Shelf::schema() {
    using platform::Property;
    // `backwards` names `books` as its source, a list of the same type, and passes `true` where
    // `Book` passes `false`.
    static const platform::ObjectSchema s(
        "Shelf", std::nullopt,
        {Property::string(Properties::name), Property::list(Properties::books, "Book"),
         Property::reversedList(Properties::backwards, Properties::books)},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Shelf>()); }, true);
    return s;
}

// Includes every type that the schemas mention by name. The pointers refer to statics that last
// until the program ends, so a test may copy the configuration or add types of its own before
// opening. The directory has to outlive the database.
inline platform::Database::Configuration testConfiguration(const TempDir& dir) {
    return {.path = dir.path() / "test.db", .types = {&Author::schema(), &Book::schema(), &Shelf::schema()}};
}

} // namespace tarvel::test
