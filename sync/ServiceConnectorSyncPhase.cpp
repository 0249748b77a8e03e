#include "sync/ServiceConnectorSyncPhase.h"

#include <array>
#include <cstddef>

namespace tarvel {
namespace {

constexpr std::array<std::string_view, 9> kNames = {"none",  "began",     "auth",  "edit",   "sync",
                                                    "clean", "cancelled", "error", "success"};

} // namespace

std::string_view rawValue(ServiceConnectorSyncPhase phase) {
    return kNames[static_cast<std::size_t>(phase)];
}

std::optional<ServiceConnectorSyncPhase> syncPhase(std::string_view rawValue) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == rawValue)
            return static_cast<ServiceConnectorSyncPhase>(i);
    }
    return std::nullopt;
}

} // namespace tarvel
