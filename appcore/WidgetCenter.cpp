/*
 * Reads the widgets' recorded configurations from the group defaults and writes the stamp that
 * tells widgets to reload. A read runs on a background queue, where the stored value passes
 * through decodeConfigurations() and decodeInfo(), and the first malformed part turns the whole
 * answer into an error. The object has no state of its own; the group defaults are what it shares
 * with the widgets.
 */
#include "appcore/WidgetCenter.h"

#include <utility>

#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/SecondsSince1970.h"
#include "store/SharedDefaults.h"

namespace tarvel::app {
namespace {

using platform::PropertyValue;

Error malformed(std::string detail) {
    return Error{.domain = Error::kDomain,
                 .code = 1,
                 .message = platform::localizedString("The widget configurations could not be read."),
                 .detail = std::string(kWidgetConfigurationsKey).append(": ").append(detail)};
}

// A key that is there must hold a string; a missing one is absent.
Result<std::optional<std::string>> optionalString(const PropertyValue::Dictionary& record, std::string_view key) {
    // Three outcomes: a missing key succeeds with nullopt, a string succeeds with its copy, and
    // another type fails. Callers therefore test the Result first and the optional inside it
    // second.
    const auto found = record.find(key);
    if (found == record.end())
        return std::optional<std::string>();
    if (!found->second.string())
        return fail(malformed(std::string(key).append(" is not a string")));
    return std::optional<std::string>(*found->second.string());
}

Result<WidgetInfo> decodeInfo(const PropertyValue& element) {
    const auto* record = element.dictionary();
    if (!record)
        return fail(malformed("an entry is not a dictionary"));
    auto kind = optionalString(*record, "kind");
    if (!kind)
        return fail(kind.error());
    if (!*kind)
        return fail(malformed("an entry has no kind"));
    // A widget of another kind still yields an entry, with no configuration, and its other fields
    // are not checked.
    if (**kind != WidgetConfigurationIntent::kKind)
        return WidgetInfo{};
    WidgetConfigurationIntent intent;
    // No "account" key leaves intent.account empty, while an empty dictionary gives a WidgetUser
    // with neither identifier nor type.
    if (const auto account = record->find("account"); account != record->end()) {
        const auto* fields = account->second.dictionary();
        if (!fields)
            return fail(malformed("an account is not a dictionary"));
        auto identifier = optionalString(*fields, "identifier");
        auto type = optionalString(*fields, "type");
        if (!identifier)
            return fail(identifier.error());
        if (!type)
            return fail(type.error());
        intent.account = WidgetUser{std::move(*identifier), std::move(*type)};
    }
    return WidgetInfo{std::move(intent)};
}

} // namespace

WidgetCenter& WidgetCenter::shared() {
    static WidgetCenter* center = new WidgetCenter();
    return *center;
}

void WidgetCenter::getCurrentConfigurations(ConfigurationsHandler completion) {
    // The completion runs on the queue's thread, so a caller that needs main must post there
    // itself.
    platform::WorkQueue::background().add([completion = std::move(completion)] {
        completion(decodeConfigurations(sharedGroupDefaults().object(kWidgetConfigurationsKey)));
    });
}

void WidgetCenter::reloadAllTimelines() {
    sharedGroupDefaults().set(platform::secondsSince1970(), kWidgetTimelinesReloadedKey);
}

Result<std::vector<WidgetInfo>> WidgetCenter::decodeConfigurations(const std::optional<PropertyValue>& value) {
    // Absent and empty both give an empty list, but a value of another type is an error.
    if (!value)
        return std::vector<WidgetInfo>{};
    const auto* elements = value->array();
    if (!elements)
        return fail(malformed("not an array"));
    std::vector<WidgetInfo> infos;
    infos.reserve(elements->size());
    for (const auto& element : *elements) {
        auto info = decodeInfo(element);
        // One bad entry discards those already decoded: with the second of three malformed, the
        // caller gets its error and no partial list.
        if (!info)
            return fail(info.error());
        infos.push_back(std::move(*info));
    }
    return infos;
}

} // namespace tarvel::app
