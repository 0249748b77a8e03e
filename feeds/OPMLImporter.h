#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "feeds/FileChooser.h"

namespace tarvel {

class ServiceConnector;

// Lets the user pick an OPML file for an account that imports subscriptions; what the file holds is read by
// OPMLImporter::Parser and imported by the account's connector. The caller keeps the importer while the chooser is
// open: one released before the answer never calls its handler. Thread: main.
class OPMLImporter final : public std::enable_shared_from_this<OPMLImporter> {
public:
    class Parser;
    using Handler = std::function<void(std::optional<std::filesystem::path> path)>;

    static std::shared_ptr<OPMLImporter> create(std::shared_ptr<ServiceConnector> connector, Handler handler);
    OPMLImporter(const OPMLImporter&) = delete;
    OPMLImporter& operator=(const OPMLImporter&) = delete;

    const std::shared_ptr<ServiceConnector>& connector() const { return m_connector; }
    // Asks for an "opml" or "xml" file (others allowed too) without blocking; the handler gets the chosen file's
    // path once, or nothing when the user cancelled.
    void run(FileChooser& chooser);

private:
    OPMLImporter(std::shared_ptr<ServiceConnector> connector, Handler handler);

    std::shared_ptr<ServiceConnector> m_connector; // kept for the importer's lifetime
    Handler m_handler;
};

} // namespace tarvel
