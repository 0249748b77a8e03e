#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvel {

// The phase of one account's sync run, in the order a run passes them; the sidebar and the sync indicators switch on
// it. `clean` is declared but no transition enters it. Thread: any (a value).
enum class ServiceConnectorSyncPhase : std::uint8_t {
    none,
    began,
    auth,
    edit,
    sync,
    clean,
    cancelled,
    error,
    success,
};

// The phase's name, which is also its stored and compared form.
std::string_view rawValue(ServiceConnectorSyncPhase phase);
// Exactly the nine names; any other text ("Cancelled") is no phase.
std::optional<ServiceConnectorSyncPhase> syncPhase(std::string_view rawValue);

} // namespace tarvel
