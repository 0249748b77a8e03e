/*
 * Turns an account's articles into a JSON document and offers it to the user as a file. Reading
 * and encoding run on the store's writer; only the finished name and bytes go on to the main
 * queue, where the file is asked for. The connector is held weakly in between, so it is checked
 * again on main.
 */
#include "feeds/ExportedLink.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel {

std::string ExportedLink::encode(const std::vector<ExportedLink>& links) {
    // Ordered, so the keys come out as a reader of the format expects to see them.
    auto document = nlohmann::ordered_json::array();
    for (const auto& link : links) {
        if (!link.link)
            continue;
        document.push_back({{"link", *link.link}, {"tags", link.tags}, {"starred", link.starred}, {"date", link.date}});
    }
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<ExportedLink> ExportedLink::collect(const User& user) {
    std::vector<ExportedLink> links;
    for (const auto& item : user.sortedItems()) {
        auto link = item->link();
        if (!link)
            continue;
        ExportedLink exported{.link = std::move(link), .starred = item->starred() == 1, .date = item->publishedDate()};
        for (const auto& tag : item->tags()) {
            // The title comes from the Stream row with the tag's own id; a tag without such a row
            // is dropped, and its article stays.
            if (auto row = tag->database()->object<Stream>(tag->id()))
                exported.tags.push_back(row->title());
        }
        links.push_back(std::move(exported));
    }
    return links;
}

void exportLinks(const std::shared_ptr<ServiceConnector>& connector, std::shared_ptr<FileChooser> chooser,
                 SaveCompletion completion) {
    auto unsaved = [completion] {
        platform::MainQueue::async([completion] {
            if (completion)
                completion(false);
        });
    };
    std::weak_ptr<ServiceConnector> weak = connector;
    Store::IO::writer()->perform(
        false, [weak, chooser = std::move(chooser), completion, unsaved](platform::Database& database) {
            auto self = weak.lock();
            auto user = self ? database.object<User>(self->userid()) : nullptr;
            // This tests for articles, not links: when none of the articles has a link, the export
            // still goes on, with "[]" as its content.
            if (!user || user->sortedItems().isEmpty())
                return unsaved();
            // The class's name after its last "Service": "ReadLater.json" for the read-later list.
            constexpr std::string_view kService = "Service";
            auto name = self->className();
            name = name.substr(name.rfind(kService) + kService.size()) + ".json";
            self.reset();
            // The init captures are evaluated here on the writer, so the rows are read on its
            // connection and main receives plain values.
            platform::MainQueue::async([weak, chooser, completion, name = std::move(name),
                                        bytes = ExportedLink::encode(ExportedLink::collect(*user))]() mutable {
                // The connector may have gone while this block was queued. It already runs on
                // main, so the completion is called directly.
                if (!weak.lock()) {
                    if (completion)
                        completion(false);
                    return;
                }
                saveExportedLinks(*chooser, std::move(name), std::move(bytes), std::move(completion));
            });
        });
}

void saveExportedLinks(FileChooser& chooser, std::string suggestedName, std::string bytes, SaveCompletion completion) {
    FileChooser::Options options{.allowedFileTypes = {"json"},
                                 .allowsOtherFileTypes = true,
                                 .suggestedName = std::move(suggestedName),
                                 .title = platform::localizedString("Export Links")};
    saveWithChooser(chooser, options, std::move(bytes), std::move(completion));
}

} // namespace tarvel
