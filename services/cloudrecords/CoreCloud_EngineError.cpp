#include <sstream>
#include <type_traits>

#include "feeds/DateFormatter.h"
#include "platform/foundation/Localization.h"
#include "services/cloudrecords/CoreCloud.h"

namespace tarvel::services {

namespace {

void writeValue(std::ostringstream& out, const cloud::FieldValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                out << '(';
                for (std::size_t i = 0; i < v.size(); ++i)
                    out << (i ? ", " : "") << v[i];
                out << ')';
            } else {
                out << v;
            }
        },
        value);
}

void writeUserInfo(std::ostringstream& out, const std::map<std::string, cloud::FieldValue, std::less<>>& userInfo) {
    out << '{';
    bool first = true;
    for (const auto& [key, value] : userInfo) {
        out << (first ? "" : "; ") << key << '=';
        writeValue(out, value);
        first = false;
    }
    out << '}';
}

} // namespace

std::string CoreCloud::EngineError::meaning(int code) {
    using platform::localizedString;
    using Code = cloud::CloudErrorCode;
    switch (static_cast<Code>(code)) {
    case Code::networkUnavailable:
    case Code::networkFailure:
    case Code::serverResponseLost:
        return localizedString("The sync server could not be reached.");
    case Code::serviceUnavailable:
    case Code::requestRateLimited:
    case Code::zoneBusy:
        return localizedString("The sync server was busy.");
    case Code::notAuthenticated:
    case Code::permissionFailure:
    case Code::managedAccountRestricted:
    case Code::accountTemporarilyUnavailable:
        return localizedString("The sync server refused this account.");
    case Code::partialFailure:
    case Code::batchRequestFailed:
        return localizedString("Some records could not be saved.");
    case Code::serverRecordChanged:
        return localizedString("A record had changed on the sync server meanwhile.");
    case Code::unknownItem:
        return localizedString("A record was not found on the sync server.");
    case Code::changeTokenExpired:
        return localizedString("The sync server no longer knew where the last sync had stopped.");
    case Code::quotaExceeded:
        return localizedString("The sync server has no room left for this account.");
    case Code::limitExceeded:
        return localizedString("A request was too large for the sync server.");
    case Code::zoneNotFound:
    case Code::userDeletedZone:
        return localizedString("The account's records are gone from the sync server.");
    case Code::operationCancelled:
        return localizedString("A sync step was cancelled.");
    default:
        return localizedString("The sync server refused a request.");
    }
}

std::string CoreCloud::EngineError::describe(const cloud::CloudError& error) {
    std::ostringstream out;
    out << "code " << error.code << " \"" << error.description << "\" details ";
    writeUserInfo(out, error.userInfo);
    if (!error.partialErrors.empty()) {
        out << " PartialErrors={";
        for (std::size_t i = 0; i < error.partialErrors.size(); ++i) {
            const auto& record = error.partialErrors[i];
            out << (i ? "; " : "") << record.id.name << "=Code " << record.code;
            if (!record.userInfo.empty()) {
                out << ' ';
                writeUserInfo(out, record.userInfo);
            }
        }
        out << '}';
    }
    return out.str();
}

std::string CoreCloud::EngineError::logText() const {
    const auto& formatter =
        DateFormatter::cached("cloudErrorLog/%@", DateFormatter::Style::shortStyle, DateFormatter::Style::medium);
    const std::string_view name = cloud::codeName(error.code);
    std::string text = formatter.string(date) + ":\n" + meaning(error.code) + " (";
    if (!name.empty())
        text += std::string(name) + ", ";
    text += "code " + std::to_string(error.code) + ")\n" + describe(error);
    return text;
}

bool CoreCloud::EngineError::operator==(const EngineError& other) const {
    return date == other.date && error.code == other.error.code && error.description == other.error.description &&
           error.userInfo == other.error.userInfo;
}

} // namespace tarvel::services
