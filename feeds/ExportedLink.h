#pragma once

#include <optional>
#include <string>
#include <vector>

#include "feeds/FileChooser.h"

namespace tarvel {

// One article of a read-later list's link export, read by the account on the writer and handed on as a value.
// Thread: any (a plain value).
struct ExportedLink {
    std::optional<std::string> link; // an article without one is left out of the document
    std::vector<std::string> tags;   // the titles of the tags' stream rows
    bool starred = false;            // the item's starred value is exactly 1
    double date = 0;                 // the published date as stored, seconds since 1970

    // The compact JSON array of the links in the given order, `[{"link":…,"tags":[…],"starred":…,"date":…}]`;
    // "[]" when no link is left. Malformed UTF-8 is replaced rather than failing the export.
    static std::string encode(const std::vector<ExportedLink>& links);
};

// Asks for a file named `suggestedName` (the account class's name after "Service", with ".json") and writes the
// encoded links there; see saveWithChooser. Thread: main.
void saveExportedLinks(FileChooser& chooser, std::string suggestedName, std::string bytes, SaveCompletion completion);

} // namespace tarvel
