#include "services/readlater/ReadLaterTagChooser.h"

#include <mutex>
#include <utility>

namespace tarvel::services {

namespace {

std::mutex& presenterLock() {
    static std::mutex lock;
    return lock;
}

ReadLaterTagChooser::Presenter& presenter() {
    static ReadLaterTagChooser::Presenter installed;
    return installed;
}

} // namespace

void ReadLaterTagChooser::install(Presenter value) {
    std::lock_guard lock(presenterLock());
    presenter() = std::move(value);
}

bool ReadLaterTagChooser::present(const std::shared_ptr<ServiceReadLater>& connector, std::optional<std::string> link,
                                  Completion completion) {
    Presenter copy;
    {
        std::lock_guard lock(presenterLock());
        copy = presenter();
    }
    return copy && copy(connector, std::move(link), std::move(completion));
}

} // namespace tarvel::services
