#include "feeds/OPMLImporter.h"

#include <utility>

#include "platform/foundation/Localization.h"

namespace tarvel {

std::shared_ptr<OPMLImporter> OPMLImporter::create(std::shared_ptr<ServiceConnector> connector, Handler handler) {
    return std::shared_ptr<OPMLImporter>(new OPMLImporter(std::move(connector), std::move(handler)));
}

OPMLImporter::OPMLImporter(std::shared_ptr<ServiceConnector> connector, Handler handler)
    : m_connector(std::move(connector)), m_handler(std::move(handler)) {
}

void OPMLImporter::run(FileChooser& chooser) {
    FileChooser::Options options{.allowedFileTypes = {"opml", "xml"},
                                 .allowsOtherFileTypes = true,
                                 .title = platform::localizedString("Import Subscriptions")};
    chooser.chooseFileToOpen(options, [weak = weak_from_this()](std::optional<std::filesystem::path> path) {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_handler)
            self->m_handler(std::move(path));
    });
}

} // namespace tarvel
