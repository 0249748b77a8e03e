#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::services {

class ServiceReadLater;

// The tag chooser a save opens first when the user asked for it, as the interface provides it: a sheet over the
// window's root controller listing the account's tags with a field for a new one. Until the interface installs it
// (and in tests, which install a double) none can be shown. Thread: main; the hook sits under a mutex and is called
// outside it.
class ReadLaterTagChooser final {
public:
    // Runs at most once, with the chosen names, when the user confirms; a chooser closed otherwise drops it.
    using Completion = std::function<void(std::vector<std::string> names)>;
    // Shows the chooser for the account, with the link when one is given; false when it cannot be shown (no window
    // to show it over), and then the completion is dropped.
    using Presenter = std::function<bool(const std::shared_ptr<ServiceReadLater>& connector,
                                         std::optional<std::string> link, Completion completion)>;

    ReadLaterTagChooser() = delete;

    static void install(Presenter presenter); // null removes it
    static bool present(const std::shared_ptr<ServiceReadLater>& connector, std::optional<std::string> link,
                        Completion completion);
};

} // namespace tarvel::services
