#pragma once

#include <functional>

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
};

} // namespace tarvel::services
