#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PropertyValue.h"
#include "platform/support/Result.h"

namespace tarvel::platform {

// A settings domain kept as one JSON object in a file under Paths::configDirectory(): the standard domain
// ("standard.json") or a named suite ("<name>.json"). Every change is written through at once, atomically (a temporary
// file renamed over the old one), so a crash never leaves half a file; flush() also makes it durable (fsync).
// Registered defaults answer for keys without a value and are never written.
//
// A suite opened with Sharing::acrossProcesses (the application group, shared with the extension executables)
// re-reads its file on every read and does every change as a read-modify-write under an flock, so two processes
// writing at once lose nothing. Other domains read their file once and belong to this process alone.
//
// A file that cannot be read as settings is moved aside ("<name>.json.corrupt-<ms since 1970>") and logged, never
// overwritten. Thread: any (one mutex per domain).
class UserDefaults final {
public:
    enum class Sharing { thisProcess, acrossProcesses };

    static std::shared_ptr<UserDefaults> standard();
    // Opened once per process and kept; fails for a name that is not a plain file name ([A-Za-z0-9._-], no leading
    // dot) or that was opened before with the other sharing.
    static Result<std::shared_ptr<UserDefaults>> suite(std::string_view name, Sharing sharing = Sharing::thisProcess);
    // A domain in a file of the caller's choosing, not cached: for tests and tools. Two such objects with
    // Sharing::thisProcess on one file overwrite each other's changes.
    static std::shared_ptr<UserDefaults> open(std::filesystem::path file, Sharing sharing);

    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    std::optional<PropertyValue> object(std::string_view forKey) const; // the stored value, else the registered one
    bool hasValue(std::string_view forKey) const { return object(forKey).has_value(); }

    // Typed reads convert between the number kinds and booleans; anything else reads as false, 0 or absent.
    bool boolValue(std::string_view forKey) const;
    std::int64_t integer(std::string_view forKey) const;
    double doubleValue(std::string_view forKey) const;
    float floatValue(std::string_view forKey) const;
    std::optional<std::string> string(std::string_view forKey) const;
    std::optional<PropertyValue::Array> array(std::string_view forKey) const;
    std::optional<PropertyValue::Dictionary> dictionary(std::string_view forKey) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view forKey) const;

    // A failed write is logged. The standard domain and private suites keep the value in memory all the same and
    // write it with the next change or flush(); a shared suite, which holds nothing in memory, loses that change.
    void set(PropertyValue value, std::string_view forKey);
    void removeObject(std::string_view forKey);
    // Stores what `update` makes of the current value (none removes the key) as one change: in a shared suite the
    // read and the write happen under the file lock, so a name another process adds meanwhile is not lost.
    void update(std::string_view forKey,
                const std::function<std::optional<PropertyValue>(std::optional<PropertyValue> current)>& update);
    // Adds the names to the list of strings under the key in one change (as `update`): the result holds each name
    // once (exact text: case matters), put in order by `order`. A stored value that is not a list of strings counts as
    // empty and is replaced whole; a list that already has every name stays byte for byte as its writer stored it.
    void mergeStrings(std::string_view forKey, const std::vector<std::string>& names,
                      const std::function<void(std::vector<std::string>&)>& order);
    // Sets the values and removes the other keys in one change: a reader in any process sees all of it or none.
    // A key both set and removed is set.
    void setValues(const PropertyValue::Dictionary& values, const std::vector<std::string>& removing = {});
    // The stored keys that begin with the prefix, sorted; registered defaults are not stored and never listed.
    std::vector<std::string> keys(std::string_view withPrefix) const;
    void registerDefaults(const PropertyValue::Dictionary& defaults); // merged over earlier registrations

    // Grows with every change and registration made through this object (another process's writes to a shared
    // suite do not count): a reader on a hot path keeps a value until the count moves. Thread: any (an atomic).
    std::uint64_t changeCount() const { return m_changeCount.load(std::memory_order_acquire); }

    // Writes the domain and waits until it is on disk: a value set before survives a kill or a power cut.
    [[nodiscard]] Result<> flush();

private:
    UserDefaults(std::filesystem::path file, Sharing sharing);
    // Runs `change` on the current values and writes the result; for a shared suite under the file lock.
    Result<> change(const std::function<void(PropertyValue::Dictionary&)>& apply, bool durable);
    PropertyValue::Dictionary currentValues() const; // m_lock held

    const std::filesystem::path m_file;
    const Sharing m_sharing;
    mutable std::mutex m_lock;
    PropertyValue::Dictionary m_values;          // m_lock; Sharing::thisProcess only
    PropertyValue::Dictionary m_registered;      // m_lock
    std::atomic<std::uint64_t> m_changeCount{0}; // raised under m_lock, after the change
};

} // namespace tarvel::platform
