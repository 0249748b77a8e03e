#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feeds/FileChooser.h"

namespace tarvel {

class ServiceConnector;
class User;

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
    // The account's articles that have a link, in the order the article list shows them. Read on the calling
    // thread's connection.
    static std::vector<ExportedLink> collect(const User& user);
};

// The link export of the connector's account: collects on the writer, then on main asks for the file and writes
// the document there (saveExportedLinks). The completion gets false, without asking, when the connector or its
// account is gone or the account has no articles. Thread: main.
void exportLinks(const std::shared_ptr<ServiceConnector>& connector, std::shared_ptr<FileChooser> chooser,
                 SaveCompletion completion);

// Asks for a file named `suggestedName` (the account class's name after "Service", with ".json") and writes the
// encoded links there; see saveWithChooser. Thread: main.
void saveExportedLinks(FileChooser& chooser, std::string suggestedName, std::string bytes, SaveCompletion completion);

} // namespace tarvel
