#include "feeds/ExportedLink.h"

#include <utility>

#include <nlohmann/json.hpp>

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

void saveExportedLinks(FileChooser& chooser, std::string suggestedName, std::string bytes, SaveCompletion completion) {
    FileChooser::Options options{
        .allowedFileTypes = {"json"}, .allowsOtherFileTypes = true, .suggestedName = std::move(suggestedName)};
    saveWithChooser(chooser, options, std::move(bytes), std::move(completion));
}

} // namespace tarvel
