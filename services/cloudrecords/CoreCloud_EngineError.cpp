#include <sstream>
#include <type_traits>

#include "feeds/DateFormatter.h"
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

std::string CoreCloud::EngineError::describe(const cloud::CloudError& error) {
    std::ostringstream out;
    out << "Domain=CloudKit Code=" << error.code << " \"" << error.description << "\" UserInfo=";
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
    std::string text = formatter.string(date) + ":\n";
    text += name.empty() ? "CKError (" : "CKError." + std::string(name) + " (";
    text += std::to_string(error.code) + ")\n" + describe(error);
    return text;
}

bool CoreCloud::EngineError::operator==(const EngineError& other) const {
    return date == other.date && error.code == other.error.code && error.description == other.error.description &&
           error.userInfo == other.error.userInfo;
}

} // namespace tarvel::services
