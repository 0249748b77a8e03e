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
    static const platform::ObjectSchema& schema() {
        using platform::Property;
        static const platform::ObjectSchema s("Author", "id",
                                              {Property::string("id"), Property::string("name"),
                                               Property::optionalString("nickname"), Property::real("score", 1.5),
                                               Property::boolean("active", true), Property::integer("rank", 7),
                                               Property::backlinks("books", "Book", "author")},
                                              [] { return std::shared_ptr<Object>(std::make_shared<Author>()); });
        return s;
    }
    Author() : Object(schema()) {}
    static std::shared_ptr<Author> make(std::string id) {
        auto author = std::make_shared<Author>();
        author->setString("id", id);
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
    static const platform::ObjectSchema& schema() {
        using platform::Property;
        static const platform::ObjectSchema s("Book", "id",
                                              {Property::string("id"), Property::string("title"),
                                               Property::real("published"), Property::link("author", "Author"),
                                               Property::backlinks("shelves", "Shelf", "books")},
                                              [] { return std::shared_ptr<Object>(std::make_shared<Book>()); });
        return s;
    }
    Book() : Object(schema()) {}
    static std::shared_ptr<Book> make(std::string id, double published = 0) {
        auto book = std::make_shared<Book>();
        book->setString("id", id);
        book->setReal("published", published);
        return book;
    }
    std::string id() const { return string("id"); }
    std::shared_ptr<Author> author() const { return link<Author>("author"); }
    void setAuthor(const std::shared_ptr<Author>& author) { setLink("author", author); }
    platform::Backlinks<Object> shelves() const { return backlinks<Object>("shelves"); }
    using Object::real;
    using Object::setReal;
    using Object::setString;
    using Object::string;
};

class Shelf final : public platform::Object {
public:
    static const platform::ObjectSchema& schema() {
        using platform::Property;
        static const platform::ObjectSchema s(
            "Shelf", "",
            {Property::string("name"), Property::list("books", "Book"), Property::reversedList("backwards", "books")},
            [] { return std::shared_ptr<Object>(std::make_shared<Shelf>()); }, true);
        return s;
    }
    Shelf() : Object(schema()) {}
    platform::List<Book> books() const { return list<Book>("books"); }
    platform::List<Book> backwards() const { return list<Book>("backwards"); }
};

inline platform::Database::Configuration testConfiguration(const TempDir& dir) {
    return {.path = dir.path() / "test.db", .types = {&Author::schema(), &Book::schema(), &Shelf::schema()}};
}

} // namespace tarvel::test
