#include <filesystem>
#include <system_error>

#include "app/shell/AppDelegate.h"
#include "platform/foundation/Paths.h"
#include "platform/support/Log.h"
#include "platform/support/Memory.h"
#include "platform/ui/Image.h"

#ifndef TARVEL_INSTALLED_IMAGES
#error "the build defines TARVEL_INSTALLED_IMAGES"
#endif

namespace {

// Installed, the program's images lie under the prefix's data folder, found from the program's own place so that a
// staged or unpacked tree runs too; run from the build tree, the toolkit's default (the source tree's) serves.
void useInstalledImages() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    const auto images = (program.parent_path() / TARVEL_INSTALLED_IMAGES).lexically_normal();
    if (std::filesystem::is_directory(images, error))
        tarvel::ui::Image::setResourceDirectory(images);
}

} // namespace

int main(int argc, char** argv) {
    tarvel::giveLargeBlocksTheirOwnPages();
    useInstalledImages();
    // Before the first window makes its GL context, which reads and writes its shader cache there.
    if (auto made = tarvel::platform::Paths::makeUserCacheDirectory(); !made)
        tarvel::logLine("cache folder: " + made.error().detail);
    return tarvel::app::AppDelegate::run(argc, argv);
}
