/*
 * Walks a predicate tree and writes SQL text piece by piece, while the bound values and the tables
 * read gather in m_query. compile names the root row t0, condition recurses through the tree, and
 * column and collection turn key paths into expressions, adding joins to the current Scope for the
 * links they cross. Placeholders are matched by position, so bind has to be called in the order
 * its marks end up in the text. Joins enter the FROM part last, once everything that can add one
 * has run.
 */
#include "platform/objectdb/QueryCompiler.h"

#include "platform/objectdb/CaseFolding.h"
#include "platform/objectdb/PackedText.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

namespace {

// A mirror has no table of its own and reads the one of the list it mirrors: for a type Item, the
// list tags and a mirror of tags both give Item.tags.
std::string listTable(const ObjectSchema& owner, int property) {
    const Property& declared = owner.property(property);
    const std::string& stored = declared.mirrorOf.empty() ? declared.name : declared.mirrorOf;
    return owner.name() + "." + stored;
}

const char* sqlOperator(Predicate::Op op) {
    switch (op) {
    case Predicate::Op::equal:
        // A null value makes this comparison unknown, so WHERE drops the row.
        return " = ";
    case Predicate::Op::notEqual:
        return " IS NOT "; // a null value differs from every value
    case Predicate::Op::less:
        return " < ";
    case Predicate::Op::greater:
        return " > ";
    case Predicate::Op::lessOrEqual:
        return " <= ";
    case Predicate::Op::greaterOrEqual:
        return " >= ";
    }
    return " = ";
}

// Splits "feed.id" into "feed" and "id". Even an empty path gives one (empty) part, so back() on
// the result is valid.
std::vector<std::string_view> split(std::string_view path) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto dot = path.find('.');
        parts.push_back(path.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        path.remove_prefix(dot + 1);
    }
}

} // namespace

std::string QueryCompiler::bind(Value value) {
    m_query.bindings.push_back(std::move(value));
    return "?";
}

// Follows all parts but the last as links. From t0, "feed.id" joins the feed's table as, say, j0
// where its _key equals t0's feed column, and returns j0 with the index of id. A path of one name
// adds no join.
QueryCompiler::Resolved QueryCompiler::resolve(Scope& scope, std::string_view path) {
    const auto parts = split(path);
    std::string alias = scope.alias;
    const ObjectSchema* type = scope.type;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int link = type->indexOf(parts[i]);
        TARVEL_CHECK(type->property(link).type == PropertyType::link); // only to-one links lead further
        const ObjectSchema* target = m_connection.table(*type).targets[static_cast<std::size_t>(link)];
        // Keyed by the starting alias and the link, so a second path through the same link finds
        // its alias here: a filter and a sort on the same feed share one join.
        auto& joined = scope.joined[{alias, link}];
        if (joined.empty()) {
            joined = newAlias("j");
            // A left join keeps the rows whose link is null; tests through it see nulls.
            scope.joins.push_back(" LEFT JOIN " + sqlName(target->name()) + " AS " + joined + " ON " + joined +
                                  ".\"_key\" = " + alias + "." + sqlName(type->property(link).name));
            // A change in the joined table can alter which rows match or their order, so it counts
            // as read.
            m_query.tables.insert(target->name());
        }
        alias = joined;
        type = target;
    }
    return {alias, type, type->indexOf(parts.back())};
}

std::string QueryCompiler::column(Scope& scope, std::string_view path, bool stored) {
    const Resolved resolved = resolve(scope, path);
    const Property& property = resolved.type->property(resolved.property);
    TARVEL_CHECK(property.isColumn()); // a list or backlinks is tested with contains, count or any
    const std::string name = resolved.alias + "." + sqlName(property.name);
    // This case ignores the stored flag: the blob can't be read without the other text, which is
    // itself unpacked first.
    if (!property.packedAgainst.empty()) // its stored value reads only with the other column
        return "tarvel_unpacked(" + name + ", tarvel_unpacked(" + resolved.alias + "." +
               sqlName(property.packedAgainst) + "))";
    return property.packed && !stored ? "tarvel_unpacked(" + name + ")" : name;
}

// Gives three views of one collection: rows for an element test, a count and a membership test.
// The owner key carries its alias so that inside a subquery it still means the outer row, while
// the bare column names there mean the subquery's own table. Nothing is bound here; the one
// placeholder in member is left to the caller.
QueryCompiler::Collection QueryCompiler::collection(Scope& scope, std::string_view path,
                                                    const std::string& elementAlias) {
    const Resolved resolved = resolve(scope, path);
    const Property& property = resolved.type->property(resolved.property);
    const auto& table = m_connection.table(*resolved.type);
    const ObjectSchema* other = table.targets[static_cast<std::size_t>(resolved.property)];
    const std::string owner = resolved.alias + ".\"_key\"";
    const std::string l = newAlias("l");
    Collection c;
    if (property.type == PropertyType::list) {
        const std::string list = listTable(*resolved.type, resolved.property);
        // Both tables are noted, because an element test depends on the elements' own columns as
        // well as on the list's entries.
        m_query.tables.insert(list);
        m_query.tables.insert(other->name());
        c.rows = " FROM " + sqlName(list) + " AS " + l + " JOIN " + sqlName(other->name()) + " AS " + elementAlias +
                 " ON " + elementAlias + ".\"_key\" = " + l + ".\"target\"";
        // The marker holds the place for joins that the element test needs, which are known only
        // after that test is compiled. They have to stand before WHERE.
        c.rows += "%JOINS% WHERE " + l + ".\"owner\" = " + owner;
        c.count = "(SELECT count(*) FROM " + sqlName(list) + " WHERE \"owner\" = " + owner + ")";
        c.member = "EXISTS (SELECT 1 FROM " + sqlName(list) + " WHERE \"owner\" = " + owner + " AND \"target\" = ?)";
        c.elementType = other;
        return c;
    }
    TARVEL_CHECK(property.type == PropertyType::backlinks);
    const Property& source = other->property(other->indexOf(property.sourceProperty));
    m_query.tables.insert(other->name());
    // Backlinks of a to-one link need no list table: the elements are the rows whose link column
    // holds this row's key.
    if (source.type == PropertyType::link) {
        const std::string linkColumn = sqlName(source.name);
        c.rows = " FROM " + sqlName(other->name()) + " AS " + elementAlias + "%JOINS% WHERE " + elementAlias + "." +
                 linkColumn + " = " + owner;
        c.count = "(SELECT count(*) FROM " + sqlName(other->name()) + " WHERE " + linkColumn + " = " + owner + ")";
        c.member = "EXISTS (SELECT 1 FROM " + sqlName(other->name()) + " WHERE \"_key\" = ? AND " + linkColumn + " = " +
                   owner + ")";
    } else {
        // Backlinks of a list read its table the other way round: entries are found by target, and
        // the elements are their owners.
        const std::string list = other->name() + "." + source.name;
        m_query.tables.insert(list);
        c.rows = " FROM " + sqlName(list) + " AS " + l + " JOIN " + sqlName(other->name()) + " AS " + elementAlias +
                 " ON " + elementAlias + ".\"_key\" = " + l + ".\"owner\"%JOINS% WHERE " + l + ".\"target\" = " + owner;
        c.count = "(SELECT count(*) FROM " + sqlName(list) + " WHERE \"target\" = " + owner + ")";
        c.member = "EXISTS (SELECT 1 FROM " + sqlName(list) + " WHERE \"owner\" = ? AND \"target\" = " + owner + ")";
    }
    c.elementType = other;
    return c;
}

std::string QueryCompiler::condition(Scope& scope, const Predicate& predicate) {
    const Predicate::Node& node = predicate.node();
    switch (node.kind) {
    case Predicate::Kind::constant:
        return node.truth ? "1" : "0";
    case Predicate::Kind::compare: {
        const Value& operand = node.values.at(0);
        // A text too short to be packed is stored as text, so (in)equality with it needs no unpacking: a read-later
        // placeholder among every article's HTML.
        const auto* text = std::get_if<std::string>(&operand);
        // SQLite never finds a blob equal to a text, and a packed blob holds at least 128 bytes of
        // text, so comparing a 127-byte operand with the stored value gives the right answer. An
        // operand of 128 bytes, or any ordering, needs the unpacked text.
        const bool stored = text && text->size() < kShortestPackedText &&
                            (node.op == Predicate::Op::equal || node.op == Predicate::Op::notEqual);
        const std::string left =
            node.count ? collection(scope, node.path, newAlias("e")).count : column(scope, node.path, stored);
        // In SQL, = NULL is never true, so equality with null needs its own form.
        if (std::holds_alternative<std::monostate>(operand)) {
            if (node.op == Predicate::Op::equal)
                return "(" + left + " IS NULL)";
            if (node.op == Predicate::Op::notEqual)
                return "(" + left + " IS NOT NULL)";
            return "0"; // nothing is ordered against null
        }
        return "(" + left + sqlOperator(node.op) + bind(operand) + ")";
    }
    case Predicate::Kind::in: {
        const std::string left = column(scope, node.path);
        std::string list;
        bool hasNull = false;
        // A null inside IN would never match, so it is taken out and tested apart: the values null
        // and 5 give (x IS NULL OR x IN (?)) with only 5 bound.
        for (const Value& value : node.values) {
            if (std::holds_alternative<std::monostate>(value)) {
                hasNull = true;
                continue;
            }
            list += (list.empty() ? "" : ", ") + bind(value);
        }
        // With no values left the test is 0, which alone matches nothing and after the null test
        // adds nothing.
        std::string sql = list.empty() ? "0" : left + " IN (" + list + ")";
        if (hasNull)
            sql = left + " IS NULL OR " + sql;
        return "(" + sql + ")";
    }
    case Predicate::Kind::containsText: {
        const std::string left = column(scope, node.path, true); // the function unpacks
        const auto& text = std::get<std::string>(node.values.at(0));
        // The searched text is folded once here, not again for each row.
        return "tarvel_contains_folded(" + left + ", " + bind(foldedCase(text)) + ")";
    }
    case Predicate::Kind::member: {
        const Value& key = node.values.at(0);
        const std::string member = collection(scope, node.path, newAlias("e")).member;
        if (std::holds_alternative<std::monostate>(key))
            return "0"; // no collection holds a missing object
        // The placeholder already stands in member, so the returned mark is dropped. Binding waits
        // until after the null case, whose text has no placeholder: an extra value there would
        // shift every later one.
        bind(key);
        return member;
    }
    case Predicate::Kind::any: {
        // Links crossed by the element test join inside the subquery, not in the outer FROM. The
        // type stays null until collection has found what the elements are.
        Scope inner{newAlias("e"), nullptr, {}, {}};
        Collection c = collection(scope, node.path, inner.alias);
        inner.type = c.elementType;
        // The element test binds its values after everything the collection's text holds, which binds none.
        const std::string test = condition(inner, node.children.at(0));
        std::string joins;
        for (const auto& join : inner.joins)
            joins += join;
        std::string rows = c.rows;
        // The 7 is the length of the marker, which goes away even when there are no joins.
        rows.replace(rows.find("%JOINS%"), 7, joins);
        return "EXISTS (SELECT 1" + rows + " AND " + test + ")";
    }
    case Predicate::Kind::allOf:
    case Predicate::Kind::anyOf: {
        // One statement each: the placeholders must be bound in the order they appear in the text.
        const std::string left = condition(scope, node.children.at(0));
        const std::string right = condition(scope, node.children.at(1));
        // The parentheses keep the grouping of the tree: a && (b || c) would otherwise read as (a
        // AND b) OR c.
        return "(" + left + (node.kind == Predicate::Kind::allOf ? " AND " : " OR ") + right + ")";
    }
    case Predicate::Kind::negation:
        // Two-valued: a test that is unknown because of a null counts as false, so its negation holds.
        return "(" + condition(scope, node.children.at(0)) + " IS NOT 1)";
    }
    return "0";
}

CompiledQuery QueryCompiler::compile(const ResultsSource& source, const std::optional<Predicate>& predicate,
                                     const std::vector<SortDescriptor>& sorts, std::string_view columnPath) {
    // The last result was moved out, so each run starts afresh. The alias counter runs on, and a
    // second query from the same compiler just gets higher numbers.
    m_query = {};
    Scope scope{"t0", source.type, {}, {}};
    std::string from;
    std::string where;
    std::string tieBreak;
    m_query.tables.insert(source.type->name());
    // The rows' own table, and where the rows are found by an index first, the joined table after it: CROSS JOIN
    // keeps SQLite's planner from putting the list before them.
    const std::string rows = sqlName(source.type->name()) + " AS t0" +
                             (m_through.empty() ? std::string() : " INDEXED BY " + std::string(m_through));
    // Both forms call the list table l and the rows t0, so the conditions and tie-breaks below fit
    // either. Without an index SQLite may choose the join order itself.
    const auto joined = [&](const std::string& list, const char* column) {
        const std::string on = " ON t0.\"_key\" = l.\"" + std::string(column) + "\"";
        return m_through.empty() ? " FROM " + sqlName(list) + " AS l JOIN " + rows + on
                                 : " FROM " + rows + " CROSS JOIN " + sqlName(list) + " AS l" + on;
    };
    switch (source.kind) {
    case ResultsSource::Kind::table:
        // The condition 1 holds for every row and gives the predicate's AND something to follow.
        from = " FROM " + rows;
        where = "1";
        tieBreak = "t0.\"_key\"";
        break;
    case ResultsSource::Kind::list: {
        const Property& declared = source.owner->property(source.property);
        const std::string list = listTable(*source.owner, source.property);
        m_query.tables.insert(list);
        from = joined(list, "target");
        where = "l.\"owner\" = " + bind(source.ownerKey);
        // A mirror shows the stored list backwards: A, B, C reads as C, B, A. The row id settles
        // equal ranks, and turns round with them so that the mirror stays an exact reverse.
        tieBreak = declared.mirrorOf.empty() ? "l.\"rank\", l.rowid" : "l.\"rank\" DESC, l.rowid DESC";
        break;
    }
    case ResultsSource::Kind::backlinks: {
        const Property& declared = source.owner->property(source.property);
        const Property& back = source.type->property(source.type->indexOf(declared.sourceProperty));
        // The link column sits in the rows' own table, so no list table is joined; a list property
        // has to go through its entries.
        if (back.type == PropertyType::link) {
            from = " FROM " + rows;
            where = "t0." + sqlName(back.name) + " = " + bind(source.ownerKey);
            tieBreak = "t0.\"_key\"";
        } else {
            const std::string list = source.type->name() + "." + back.name;
            m_query.tables.insert(list);
            from = joined(list, "owner");
            where = "l.\"target\" = " + bind(source.ownerKey);
            tieBreak = "l.rowid";
        }
        break;
    }
    }
    if (predicate)
        where += " AND " + condition(scope, *predicate);
    // Sort keys use unpacked text, since SQLite puts blobs after all texts. The tie-break
    // completes the trailing comma and keeps rows with equal keys in a repeatable order: sorting
    // by feed.id gives ORDER BY j0.id ASC, t0._key.
    std::string order;
    for (const auto& sort : sorts)
        order += column(scope, sort.keyPath) + (sort.ascending ? " ASC, " : " DESC, ");
    // Has to come before the joins are collected, as the path may add one. It binds nothing, so it
    // can stand ahead of the body in a SELECT without shifting the values.
    if (!columnPath.empty())
        m_query.column = column(scope, columnPath, true); // read values unpack
    std::string joins;
    for (const auto& join : scope.joins)
        joins += join;
    // For items with unread == 1 sorted by feed.id, the body is FROM Item AS t0, a left join of
    // Feed, then WHERE 1 AND (t0.unread = ?), with the single binding 1. A list source binds its
    // owner key ahead of the predicate's values.
    m_query.body = from + joins + " WHERE " + where;
    m_query.order = " ORDER BY " + order + tieBreak;
    return std::move(m_query);
}

} // namespace tarvel::platform
