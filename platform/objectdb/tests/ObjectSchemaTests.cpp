/*
 * Checks that property names declared once as constants resolve to the right slots of a schema and
 * serve equally for writing, reading and querying. One test looks up 70 generated names in a
 * schema that has no stored objects. The other adds `Label` to the shared test model before the
 * database opens, writes labels that link to authors, and filters them by a property on the far
 * side of the link.
 */
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Object.h"
#include "platform/objectdb/Results.h"
#include "platform/objectdb/tests/TestModel.h"

namespace tarvel::test {
namespace {

using platform::Field;
using platform::ObjectSchema;
using platform::Property;
using platform::PropertyName;

// A model that declares its names once and uses them for its schema, its accessors and its queries.
class Label final : public platform::Object {
public:
    struct Properties {
        static constexpr PropertyName id{"id"};
        static constexpr PropertyName text{"text"};
        static constexpr PropertyName hits{"hits"};
        static constexpr PropertyName author{"author"};
    };
    static const ObjectSchema& schema() {
        using P = Properties;
        // Built on the first call and shared from then on. The factory must not run while `s` is
        // being initialised, since constructing a `Label` calls `schema()` again.
        static const ObjectSchema s("Label", P::id,
                                    {Property::string(P::id), Property::string(P::text), Property::integer(P::hits),
                                     Property::link(P::author, "Author")},
                                    [] { return std::shared_ptr<Object>(std::make_shared<Label>()); }, false,
                                    {{P::author, P::hits}});
        return s;
    }
    Label() : Object(schema()) {}
    static std::shared_ptr<Label> make(std::string_view id, std::int64_t hits, std::shared_ptr<Author> author) {
        auto label = std::make_shared<Label>();
        label->setString(Properties::id, id);
        label->setInteger(Properties::hits, hits);
        label->setLink(Properties::author, author);
        return label;
    }
    std::string id() const { return string(Properties::id); }
    std::int64_t hits() const { return integer(Properties::hits); }
};

TEST(ObjectSchema, FindsEveryDeclaredNameWhateverItsSlot) {
    // Enough names that several share a starting slot, of lengths that make a linear search compare many; made at
    // run time, so the properties are filled in by hand rather than from declared names.
    std::vector<Property> properties;
    // The number at the end keeps the names distinct although the run of letters repeats every
    // seven: 0 gives "a0", 2 gives "aaa2", 7 gives "a7".
    for (int i = 0; i < 70; ++i)
        properties.push_back(Property{.name = std::string(static_cast<std::size_t>(i % 7 + 1), 'a') + std::to_string(i),
                                      .type = platform::PropertyType::integer});
    const ObjectSchema schema("Wide", std::nullopt, properties, [] { return std::shared_ptr<platform::Object>(); });
    for (std::size_t i = 0; i < properties.size(); ++i) {
        SCOPED_TRACE(properties[i].name);
        EXPECT_EQ(schema.indexOf(properties[i].name), static_cast<int>(i));
    }
    // A declared name finds the same slot as the text built at run time: 2 % 7 + 1 is three
    // letters, then "2".
    static constexpr PropertyName declared{"aaa2"};
    EXPECT_EQ(schema.indexOf(declared), 2);
    // "aaa" is the beginning of a declared name but not one itself, so a prefix must not match.
    // The lookup ends the process instead of returning a slot.
    EXPECT_DEATH(schema.indexOf("aaa"), "declares this property");
}

TEST(ObjectSchema, DeclaredNamesReadWriteAndQueryThroughLinks) {
    static_assert(PropertyName("hits").hash() == PropertyName::hashOf("hits"));
    static_assert(!std::is_convertible_v<const char*, PropertyName>, "only a declaration makes a name");
    // Nothing that names a property takes text, so a misspelt literal fails to compile.
    static_assert(!std::is_constructible_v<Field, const char*> && !std::is_constructible_v<Field, std::string>);
    static_assert(!std::is_invocable_v<decltype(&Property::integer), const char*, std::int64_t>);
    EXPECT_EQ(platform::keyPath(Label::Properties::author, Author::Properties::name), "author.name");

    TempDir dir;
    auto configuration = testConfiguration(dir);
    configuration.types.push_back(&Label::schema());
    auto db = *platform::Database::open(configuration);
    db->write([&] {
        auto ann = Author::make("ann");
        ann->setString(Author::Properties::name, "Ann");
        // The authors are not added themselves; the query below can only find "Ann" if adding a
        // label stores the author it links to.
        for (const auto& label :
             {Label::make("l1", 3, ann), Label::make("l2", 5, Author::make("bo")), Label::make("l3", 8, ann)})
            ASSERT_TRUE(db->add(label).has_value());
    });
    // Declared apart from `Author::Properties::name`, yet it has to resolve to the same property
    // because the text is equal.
    static constexpr PropertyName name{"name"};
    std::vector<std::string> found;
    // l1 fails because 3 is not above 3, l2 because its author was given no name, so l3 alone is
    // left.
    for (const auto& label : db->query<Label>().filter(Field(Label::Properties::author, name) == "Ann" &&
                                                       Field(Label::Properties::hits) > 3))
        found.push_back(label->id());
    EXPECT_EQ(found, std::vector<std::string>{"l3"});
    EXPECT_EQ(db->object<Label>("l2")->hits(), 5);
}

} // namespace
} // namespace tarvel::test
