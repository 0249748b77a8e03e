#include "lists/SidebarServices.h"

#include <utility>

namespace tarvel::lists {
namespace {
SidebarServices& current() {
    static SidebarServices services; // main
    return services;
}
} // namespace

const SidebarServices& SidebarServices::installed() {
    return current();
}

void SidebarServices::install(SidebarServices services) {
    current() = std::move(services);
}

} // namespace tarvel::lists
