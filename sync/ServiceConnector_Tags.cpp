/*
 * Applies one change of an article's tags to the local store on the writer, then records it as an
 * edit and asks for an edit run to send it. A new tag is created or brought back, while added and
 * removed tags must already be stored. Nothing is recorded when no tag was touched.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/objectdb/Database.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using platform::Database;

// The account's tag with this external id and its row, when the row stands for a tag.
std::pair<std::shared_ptr<Stream>, std::shared_ptr<Tag>> storedTag(const User& user, const std::string& extId,
                                                                   Database& database) {
    auto stream = database.object<Stream>(Streamable::identifier(user.id(), "Tag", extId));
    auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
    // Both pointers are set or both are null, so callers test the tag alone before they use the
    // row.
    return {tag ? stream : nullptr, tag};
}

} // namespace

void ServiceConnector::changeTags(std::string itemId, std::optional<std::string> newTag, std::vector<std::string> added,
                                  std::vector<std::string> removed) {
    std::weak_ptr<ServiceConnector> weak = weak_from_this();
    Store::IO::writer()->perform(true, [weak, itemId = std::move(itemId), newTag = std::move(newTag),
                                        added = std::move(added), removed = std::move(removed)](Database& database) {
        // The connector is held weakly while the work waits; if it is gone by then, the whole
        // change is dropped.
        auto self = weak.lock();
        if (!self)
            return;
        auto user = database.object<User>(self->userid());
        auto item = user ? database.object<Item>(itemId) : nullptr;
        if (!item)
            return;

        std::shared_ptr<Tag> created;
        if (newTag) {
            auto stream = Streamable::fetchOrCreate<Tag>(user, *newTag, true, database);
            auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
            // A row of this id that stands for something else is left alone.
            if (tag && (tag->isManaged() || database.add(tag)) && (stream->isManaged() || database.add(stream))) {
                // A tag that was already stored passes through here too, so one that had been
                // unlisted shows up again under this title.
                stream->setTitle(*newTag);
                stream->setListed(true);
                tag->add(item, true);
                created = tag;
            }
        }
        std::vector<std::shared_ptr<Tag>> addedTags, removedTags;
        for (const auto& extId : added) {
            auto [stream, tag] = storedTag(*user, extId, database);
            if (!tag)
                continue;
            tag->add(item, true);
            addedTags.push_back(tag);
        }
        // Removals come after additions: an id in both lists ends up removed, and its tag is
        // reported in both.
        for (const auto& extId : removed) {
            auto [stream, tag] = storedTag(*user, extId, database);
            if (!tag)
                continue;
            tag->remove(item, true);
            // Must follow remove(): taking the tag off its last article unlists it, while a tag
            // with one article left stays listed.
            stream->setListed(!tag->ascending().isEmpty());
            removedTags.push_back(tag);
        }
        if (!created && addedTags.empty() && removedTags.empty())
            return;
        // Recorded before the run is requested, so that the edit is there for it to pick up.
        self->recordTagsEdit(*item, created, addedTags, removedTags, database);
        self->startEditSync();
    });
}

} // namespace tarvel
