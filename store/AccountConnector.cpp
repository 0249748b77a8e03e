#include "store/AccountConnector.h"

#include <mutex>
#include <utility>

namespace tarvel {
namespace {

struct Installed {
    std::mutex lock;
    AccountConnector::Lookup lookup; // lock
};

Installed& installed() {
    static Installed s;
    return s;
}

} // namespace

void AccountConnector::install(Lookup lookup) {
    auto& s = installed();
    std::lock_guard guard(s.lock);
    s.lookup = std::move(lookup);
}

std::shared_ptr<AccountConnector> AccountConnector::forUser(const User& user) {
    auto& s = installed();
    Lookup lookup;
    {
        std::lock_guard guard(s.lock);
        lookup = s.lookup;
    }
    // Called outside the lock: the registry behind it takes its own.
    return lookup ? lookup(user) : nullptr;
}

} // namespace tarvel
