#include "feeds/Reader_Endpoints.h"

#include <mutex>
#include <utility>

namespace tarvel::Reader {
namespace {

std::mutex s_endpointsLock;
Endpoints s_endpoints; // s_endpointsLock

} // namespace

Endpoints endpoints() {
    std::lock_guard lock(s_endpointsLock);
    return s_endpoints;
}

void setEndpoints(Endpoints endpoints) {
    std::lock_guard lock(s_endpointsLock);
    s_endpoints = std::move(endpoints);
}

} // namespace tarvel::Reader
