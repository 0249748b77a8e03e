#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lists/SubscriptionTree.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Results.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"

namespace tarvel::test {

// Streams of one account written on the calling thread's connection: feeds, folders, tags and saved searches by
// title (the title is also the external id), folder memberships and request errors.
class SubscriptionFixture {
public:
    explicit SubscriptionFixture(std::shared_ptr<User> user) : m_user(std::move(user)) {}

    std::shared_ptr<platform::Database> database() const { return Store::realm(); }
    const std::shared_ptr<User>& user() const { return m_user; }

    template <typename T>
    std::shared_ptr<Stream> add(std::string_view title, std::int64_t unread = 0, std::int64_t starred = 0) const {
        auto db = database();
        db->write([&] {
            auto stream = Streamable::fetchOrCreate<T>(m_user, title, true, *db);
            stream->setTitle(title);
            (void)db->add(stream->representedObject());
            (void)db->add(stream);
            stream = db->object<Stream>(stream->id());
            stream->setUnreadCount(unread);
            stream->setStarredCount(starred);
        });
        return db->object<Stream>(Streamable::identifier(m_user->id(), T::schema().name(), title));
    }
    void putIn(const Stream& folder, const std::vector<std::shared_ptr<Stream>>& feeds) const {
        auto db = database();
        db->write([&] {
            auto list = db->object<Folder>(folder.id())->feeds();
            for (const auto& feed : feeds)
                list.append(db->object<Feed>(feed->id()));
        });
    }
    void setRequestError(const Stream& stream, bool present = true) const {
        auto db = database();
        db->write([&] {
            if (present)
                db->object<Stream>(stream.id())->setDataValue("404", "request-error");
            else
                db->object<Stream>(stream.id())->setDataValue(std::nullopt, "request-error");
        });
    }
    // The account's listed streams in the order the column's query gives them.
    std::vector<std::shared_ptr<Stream>> listed() const {
        using platform::Field;
        return database()
            ->query<Stream>()
            .filter(Field(Stream::Properties::user) == *m_user && Field(Stream::Properties::listed) == true)
            .objects();
    }

private:
    std::shared_ptr<User> m_user;
};

// A tree as text, one list per section: "#Feed" for a header, two spaces before a row inside a folder, else the
// title.
inline std::vector<std::vector<std::string>> describe(const lists::Tree& tree) {
    std::vector<std::vector<std::string>> sections;
    for (const auto& section : tree) {
        auto& rows = sections.emplace_back();
        for (const auto& row : section) {
            if (row.id.type == -1)
                rows.push_back("#" + row.id.section);
            else if (row.id.parent && row.id.stream)
                rows.push_back("  " + row.title);
            else
                rows.push_back(row.title);
        }
    }
    return sections;
}

// A row's identity as one text, for tables that keep rows by identifier.
inline std::string identifier(const Stream::Object& row) {
    return row.id.user + "|" + row.id.parent.value_or("-") + "|" + row.id.stream.value_or("-") + "|" +
           std::to_string(row.id.type) + "|" + row.id.section;
}

inline std::vector<std::vector<std::string>> identifiers(const lists::Tree& tree) {
    std::vector<std::vector<std::string>> sections;
    for (const auto& section : tree) {
        auto& rows = sections.emplace_back();
        for (const auto& row : section)
            rows.push_back(identifier(row));
    }
    return sections;
}

} // namespace tarvel::test
