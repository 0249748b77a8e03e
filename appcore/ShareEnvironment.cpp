/*
 * Hands out the installed environment or, while none is installed, an inert base object whose
 * methods do nothing, so callers need no null check; installing null brings that object back.
 */
#include "appcore/ShareEnvironment.h"

namespace tarvel::app {
namespace {

std::shared_ptr<ShareEnvironment>& installed() {
    static std::shared_ptr<ShareEnvironment> environment;
    return environment;
}

} // namespace

ShareEnvironment& ShareEnvironment::current() {
    static ShareEnvironment inert;
    auto& environment = installed();
    return environment ? *environment : inert;
}

void ShareEnvironment::install(std::shared_ptr<ShareEnvironment> environment) {
    installed() = std::move(environment);
}

} // namespace tarvel::app
