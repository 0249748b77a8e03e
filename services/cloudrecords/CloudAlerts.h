#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvel::services {

// The alerts the cloud engine raises, reached through hooks the launch fills with the interface's alerts, so that
// the engine stays below the interface. Thread: any.
class CloudAlerts final {
public:
    using Handler = std::function<void()>;

    CloudAlerts() = delete;

    // The "Not Enough Storage" alert; null removes it (then the call only logs).
    static void setNotEnoughStorageHandler(Handler handler);
    static void showNotEnoughStorage();
    // A zone found deleted and refilled from this machine: logged, and the user told once with `info`, which
    // says what goes up again; only logged when `tellUser` is false (the user moved the records to a new store).
    static void announceRefill(const std::string& accountId, std::string_view info, bool tellUser);
};

} // namespace tarvel::services
