#include "feeds/FileChooser.h"

#include <memory>
#include <utility>

#include "feeds/LocalFile.h"

namespace tarvel {

void saveWithChooser(FileChooser& chooser, const FileChooser::Options& options, std::string bytes,
                     SaveCompletion completion) {
    // The bytes wait in the handler until the user has answered, however long the panel stays open.
    auto data = std::make_shared<std::string>(std::move(bytes));
    chooser.chooseFileToSave(options, [data, completion = std::move(completion)](auto path) {
        Result<bool> saved = false;
        if (path) {
            if (auto written = writeLocalFile(*path, *data); !written)
                saved = fail(written.error());
            else
                saved = true;
        }
        if (completion)
            completion(std::move(saved));
    });
}

} // namespace tarvel
