#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvel::services {

// What an account's settings form asks of the account that keeps a setting as a cloud record: its stored value and
// the save of a new one. The form names this role, never the account type. Thread: as marked.
class CloudSettingRecord {
public:
    virtual ~CloudSettingRecord() = default;

    // The setting's integer in the cloud, or none (no record, no integer); the completion runs on main.
    virtual void fetchSetting(std::string key, std::function<void(std::optional<std::int64_t> value)> completion) = 0;
    // Saves the value as the setting's record; nothing is reported back. Any thread.
    virtual void saveSetting(std::int64_t value, std::string key) = 0;
};

} // namespace tarvel::services
