#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyValue.h"
#include "platform/support/Result.h"

namespace tarvel::app {

// What a widget is set to show: an account (type "User"), a subscription row (its type "Feed", "Folder", "Tag" or
// "SavedSearch"), or the default choice (identifier "all", no type).
struct WidgetUser {
    std::optional<std::string> identifier;
    std::optional<std::string> type;
    bool operator==(const WidgetUser&) const = default;
};

struct WidgetConfigurationIntent {
    static constexpr std::string_view kKind = "WidgetConfigurationIntent";
    std::optional<WidgetUser> account;
    bool operator==(const WidgetConfigurationIntent&) const = default;
};

// One installed widget; its configuration is absent when it is of another kind than ours.
struct WidgetInfo {
    std::optional<WidgetConfigurationIntent> configuration;
    bool operator==(const WidgetInfo&) const = default;
};

// The widget centre on this platform: the widget and intents executables record every installed widget's
// configuration in the group suite ("widget-configurations"), and watch the reload stamp that the application
// writes there ("widget-timelines-reloaded"). Thread: any.
class WidgetCenter final {
public:
    using ConfigurationsHandler = std::function<void(Result<std::vector<WidgetInfo>>)>;

    static WidgetCenter& shared(); // never destroyed

    // Reads the configurations off the calling thread and answers on a background thread.
    void getCurrentConfigurations(ConfigurationsHandler completion);
    // Stamps the reload key with the time, once for all widgets.
    void reloadAllTimelines();

    // An absent value is no widget; anything but an array of configuration records fails, so that a value the
    // extensions wrote in another form is never read as "no widgets".
    static Result<std::vector<WidgetInfo>> decodeConfigurations(const std::optional<platform::PropertyValue>& value);

private:
    WidgetCenter() = default;
};

} // namespace tarvel::app
