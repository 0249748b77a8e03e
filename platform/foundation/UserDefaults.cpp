/*
 * Loads, queries and rewrites dictionaries of settings held as JSON files. The writers, such as
 * set() and update(), hand a small function to change(), which takes the object's mutex, applies
 * the function to the dictionary and writes the whole file again. Single-key reads go through
 * object(), and the typed readers convert its answer. A private domain works on m_values, loaded
 * once by the constructor, while a shared one loads the file for each call and puts its writers in
 * line with FileLock. Readers take no file lock, since the rename always shows them a whole file.
 */
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/support/Log.h"

namespace tarvel::platform {
namespace {

constexpr const char* kSettingsDomain = "Settings";

// The error number comes in as a copy, so the string building here cannot disturb it through
// errno.
Error systemError(std::string_view action, const std::filesystem::path& path, int error) {
    return Error{.domain = kSettingsDomain,
                 .code = error,
                 .message = "The settings could not be saved.",
                 .detail = std::string(action) + " " + path.string() + ": " + std::strerror(error)};
}

// Closes its descriptor on every path out.
struct SettingsFileDescriptor {
    // -1 means that nothing is held; the destructor then closes nothing.
    int fd = -1;
    ~SettingsFileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// A missing file is an empty domain; a damaged one is an error, so that nobody writes over it.
Result<PropertyValue::Dictionary> readSettingsFile(const std::filesystem::path& path) {
    SettingsFileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT)
            return PropertyValue::Dictionary{};
        return fail(systemError("cannot open", path, errno));
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        auto count = ::read(file.fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any byte arrives; that is no failure, so the read
        // is tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(systemError("cannot read", path, errno));
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // With exceptions turned off, bad syntax gives a discarded value instead of a throw. An empty
    // file ends up here too and counts as damaged, as does valid JSON that is no object, such as
    // [1, 2].
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return fail(Error{.domain = kSettingsDomain,
                          .code = EINVAL,
                          .message = "The settings file is damaged.",
                          .detail = path.string() + " does not hold a JSON object"});
    PropertyValue::Dictionary values;
    for (const auto& [key, element] : json.items()) {
        // One unusable entry, such as a null, costs only its own key; the rest of the domain still
        // loads.
        if (auto value = PropertyValue::fromJson(element))
            values.emplace(key, std::move(*value));
        else
            logLine("Settings: " + path.string() + ": skipping \"" + key + "\", which holds no settings value");
    }
    return values;
}

// A temporary file beside the target, renamed over it: readers in any process see the old file or the new one.
Result<> writeSettingsFile(const std::filesystem::path& path, const PropertyValue::Dictionary& values, bool durable) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return fail(systemError("cannot create the folder of", path, error.value()));

    // Starts as an object, not as the default null: an empty domain must be written as {}, because
    // readSettingsFile() would reject null as damaged.
    auto json = nlohmann::json::object();
    for (const auto& [key, value] : values)
        json[key] = value.toJson();
    auto text = json.dump(2) + "\n";

    auto written = writeFileAtomically(path, text, durable, 0600);
    // Code and detail are carried over from the failed write; only the domain and the message
    // become those of the settings.
    if (!written)
        return fail(Error{.domain = kSettingsDomain,
                          .code = written.error().code,
                          .message = "The settings could not be saved.",
                          .detail = written.error().detail});
    return {};
}

// Renames within the same folder, so no data is copied. The time stamp keeps one damaged file from
// replacing another set aside earlier. A failure is only logged, and the callers go on with an
// empty dictionary either way.
void moveAside(const std::filesystem::path& path, const Error& error) {
    auto stamp =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto aside = path.string() + ".corrupt-" + std::to_string(stamp);
    if (::rename(path.c_str(), aside.c_str()) == 0)
        logLine("Settings: " + error.detail + "; moved it to " + aside + " and started afresh");
    else
        logLine("Settings: " + error.detail + "; cannot move it aside: " + std::strerror(errno));
}

// The lock lives in a file of its own: the settings file is replaced by rename, so a lock on it would guard an inode
// that later writers never open.
class FileLock final {
public:
    // Waits without limit until no other holder is left, then returns the lock, which lasts as
    // long as the returned object. An error in creating the folder is not reported here, since
    // open() then fails and reports its own.
    static Result<FileLock> acquire(const std::filesystem::path& settingsFile) {
        std::error_code error;
        std::filesystem::create_directories(settingsFile.parent_path(), error);
        auto path = settingsFile.string() + ".lock";
        FileLock lock;
        // The lock file is created once and stays in place, so every process locks the same inode.
        // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, and
        // the lock with it.
        lock.m_file.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock.m_file.fd < 0)
            return fail(systemError("cannot open", path, errno));
        while (::flock(lock.m_file.fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return fail(systemError("cannot lock", path, errno));
        }
        return lock;
    }
    // Leaves -1 behind, so that destroying the moved-from object does not close the descriptor and
    // drop the lock early.
    FileLock(FileLock&& other) noexcept : m_file{std::exchange(other.m_file.fd, -1)} {}

private:
    FileLock() = default;
    SettingsFileDescriptor m_file; // closing it releases the lock
};

// The name becomes one component of a path, so a slash must not get through. Refusing a leading
// dot rules out "." and ".." as well as hidden files: "group.reader-2" passes, "../x" and "a/b" do
// not.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

constexpr std::string_view kStandardName = "standard";

} // namespace

// A shared domain loads nothing here, as each call reads the file anew. No mutex is needed for
// m_values, because no other thread can know the object yet.
UserDefaults::UserDefaults(std::filesystem::path file, Sharing sharing) : m_file(std::move(file)), m_sharing(sharing) {
    if (m_sharing == Sharing::acrossProcesses)
        return;
    auto values = readSettingsFile(m_file);
    if (values)
        m_values = std::move(*values);
    else
        moveAside(m_file, values.error());
}

// The static is initialised once even when several threads arrive together. The constructor is
// private, so make_shared could not call it.
std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static const std::shared_ptr<UserDefaults> defaults(
        new UserDefaults(Paths::configDirectory() / (std::string(kStandardName) + ".json"), Sharing::thisProcess));
    return defaults;
}

Result<std::shared_ptr<UserDefaults>> UserDefaults::suite(std::string_view name, Sharing sharing) {
    // The standard name is refused because standard() owns that file through an object of its own;
    // a second object with its own m_values would overwrite its changes.
    if (!isPlainFileName(name) || name == kStandardName)
        return fail(Error{.domain = kSettingsDomain,
                          .code = EINVAL,
                          .message = "The settings could not be opened.",
                          .detail = "not a settings suite name: \"" + std::string(name) + "\""});
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> opened; // lock
    // Held until the new suite is in the map, including the read of its file, so two threads
    // asking for one name at once get the same object.
    std::lock_guard guard(lock);
    if (auto found = opened.find(name); found != opened.end()) {
        if (found->second->m_sharing != sharing)
            return fail(Error{.domain = kSettingsDomain,
                              .code = EINVAL,
                              .message = "The settings could not be opened.",
                              .detail = "suite \"" + std::string(name) + "\" is already open with the other sharing"});
        return found->second;
    }
    std::shared_ptr<UserDefaults> defaults(
        new UserDefaults(Paths::configDirectory() / (std::string(name) + ".json"), sharing));
    opened.emplace(name, defaults);
    return defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::open(std::filesystem::path file, Sharing sharing) {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(file), sharing));
}

// Returns a copy of the whole dictionary. An unreadable shared file gives an empty one, so lookups
// fall through to the registered defaults.
PropertyValue::Dictionary UserDefaults::currentValues() const {
    if (m_sharing == Sharing::thisProcess)
        return m_values;
    auto values = readSettingsFile(m_file);
    if (values)
        return std::move(*values);
    // Left in place: the next change, under the lock, moves it aside.
    logLine("Settings: " + values.error().detail);
    return {};
}

// A stored value hides the registered one even when its kind does not suit the caller: with "abc"
// stored and 5 registered, integer() gives 0, not 5.
std::optional<PropertyValue> UserDefaults::object(std::string_view forKey) const {
    std::lock_guard guard(m_lock);
    // The private case searches m_values in place; going through currentValues() would copy the
    // whole dictionary for one key.
    if (m_sharing == Sharing::thisProcess) {
        if (auto found = m_values.find(forKey); found != m_values.end())
            return found->second;
    } else {
        auto values = currentValues();
        if (auto found = values.find(forKey); found != values.end())
            return std::move(found->second);
    }
    if (auto found = m_registered.find(forKey); found != m_registered.end())
        return found->second;
    return std::nullopt;
}

bool UserDefaults::boolValue(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value)
        return false;
    if (auto flag = value->boolValue())
        return *flag;
    // doubleValue() accepts integers too, so 2 and 0.5 read as true and 0 as false. The string
    // "true" is no number and reads as false.
    if (auto number = value->doubleValue())
        return *number != 0;
    return false;
}

// Doubles lose their fraction towards zero: 2.9 gives 2 and -2.9 gives -2. NaN, the infinities and
// anything outside the 64-bit range give 0; 2^63 is already outside, being one more than the
// largest value.
std::int64_t UserDefaults::integer(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value)
        return 0;
    if (auto flag = value->boolValue())
        return *flag ? 1 : 0;
    // Tried before the double, which has 53 bits of precision: 2^53 + 1 would come back as 2^53.
    if (auto number = value->integerValue())
        return *number;
    // Truncated like a C cast, but only where that is defined.
    if (auto number = value->doubleValue(); number && std::isfinite(*number) && *number >= -0x1p63 && *number < 0x1p63)
        return static_cast<std::int64_t>(*number);
    return 0;
}

double UserDefaults::doubleValue(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value)
        return 0;
    // Booleans need a step of their own, because the value's doubleValue() accepts only doubles
    // and integers.
    if (auto flag = value->boolValue())
        return *flag ? 1 : 0;
    return value->doubleValue().value_or(0);
}

// Goes through the converting doubleValue() above, so true reads as 1 here too, which the strict
// PropertyValue::floatValue() would not allow.
float UserDefaults::floatValue(std::string_view forKey) const {
    return static_cast<float>(doubleValue(forKey));
}

// No conversion: a stored 5 reads as absent, not as "5". The pointer leads into the local copy, so
// the text is copied out before that copy ends.
std::optional<std::string> UserDefaults::string(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

std::optional<PropertyValue::Array> UserDefaults::array(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value || !value->array())
        return std::nullopt;
    return *value->array();
}

std::optional<PropertyValue::Dictionary> UserDefaults::dictionary(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value || !value->dictionary())
        return std::nullopt;
    return *value->dictionary();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(std::string_view forKey) const {
    auto value = object(forKey);
    if (!value)
        return std::nullopt;
    return value->stringArray();
}

void UserDefaults::set(PropertyValue value, std::string_view forKey) {
    auto written =
        change([&](PropertyValue::Dictionary& values) { values.insert_or_assign(std::string(forKey), value); }, false);
    if (!written)
        logLine("Settings: cannot store \"" + std::string(forKey) + "\": " + written.error().detail);
}

// The callback sees only the stored value; a registered default is not passed to it. It runs while
// m_lock is held, and that mutex is not recursive, so it must not call back into this object.
void UserDefaults::update(std::string_view forKey,
                          const std::function<std::optional<PropertyValue>(std::optional<PropertyValue>)>& update) {
    auto written = change(
        [&](PropertyValue::Dictionary& values) {
            const auto found = values.find(std::string(forKey));
            // The callback gets a copy, so `found` still points at the entry when the result is
            // none and the entry has to go. None for an absent key leaves the dictionary as it
            // was, but the file is still written.
            auto next = update(found == values.end() ? std::nullopt : std::optional<PropertyValue>(found->second));
            if (next)
                values.insert_or_assign(std::string(forKey), std::move(*next));
            else if (found != values.end())
                values.erase(found);
        },
        false);
    if (!written)
        logLine("Settings: cannot store \"" + std::string(forKey) + "\": " + written.error().detail);
}

void UserDefaults::mergeStrings(std::string_view forKey, const std::vector<std::string>& names,
                                const std::function<void(std::vector<std::string>&)>& order) {
    // Nothing to add means no write, and a stored value of another kind is left alone.
    if (names.empty())
        return;
    update(forKey, [&](std::optional<PropertyValue> current) {
        auto stored = current ? current->stringArray() : std::nullopt;
        const bool wellFormed = stored.has_value();
        const std::vector<std::string> list = std::move(stored).value_or(std::vector<std::string>{});
        std::set<std::string, std::less<>> seen;
        std::vector<std::string> merged;
        // Keeps the first occurrence of each name, so stored names come before new ones until
        // `order` runs.
        auto add = [&](const std::vector<std::string>& from) {
            for (const auto& name : from) {
                if (seen.insert(name).second)
                    merged.push_back(name);
            }
        };
        add(list);
        add(names);
        // Equal sizes mean that the list had no duplicates and gained no name. With [a, b] stored,
        // adding b gives 2 and 2, and the value is returned untouched; with [a, a], adding a gives
        // 1 and 2, and [a] is stored.
        if (wellFormed && seen.size() == list.size())
            return current;
        order(merged);
        return std::optional<PropertyValue>(PropertyValue(PropertyValue::Array(merged.begin(), merged.end())));
    });
}

// Afterwards a registered default for the key, if there is one, shows through again.
void UserDefaults::removeObject(std::string_view forKey) {
    auto written = change(
        [&](PropertyValue::Dictionary& values) {
            if (auto found = values.find(forKey); found != values.end())
                values.erase(found);
        },
        false);
    if (!written)
        logLine("Settings: cannot remove \"" + std::string(forKey) + "\": " + written.error().detail);
}

void UserDefaults::setValues(const PropertyValue::Dictionary& values, const std::vector<std::string>& removing) {
    auto written = change(
        [&](PropertyValue::Dictionary& stored) {
            // Removal comes first, so that a key in both lists ends up set: setting a while
            // removing a and b leaves a with its new value and b gone.
            for (const auto& key : removing) {
                if (auto found = stored.find(key); found != stored.end())
                    stored.erase(found);
            }
            for (const auto& [key, value] : values)
                stored.insert_or_assign(key, value);
        },
        false);
    if (!written)
        logLine("Settings: cannot store " + std::to_string(values.size()) + " values: " + written.error().detail);
}

// An empty prefix matches from the first key on and so lists the whole domain.
std::vector<std::string> UserDefaults::keys(std::string_view withPrefix) const {
    std::lock_guard guard(m_lock);
    const auto values = currentValues();
    std::vector<std::string> found;
    // The map is sorted, so the keys with the prefix form one run starting at the prefix itself.
    for (auto at = values.lower_bound(withPrefix); at != values.end() && at->first.starts_with(withPrefix); ++at)
        found.push_back(at->first);
    return found;
}

void UserDefaults::registerDefaults(const PropertyValue::Dictionary& defaults) {
    std::lock_guard guard(m_lock);
    for (const auto& [key, value] : defaults)
        m_registered.insert_or_assign(key, value);
    // A registration can change what object() answers, so values kept by callers have to be read
    // again.
    m_changeCount.fetch_add(1, std::memory_order_release);
}

// Changes nothing but still writes the whole domain, so it also carries out a private domain's
// earlier write that failed.
Result<> UserDefaults::flush() {
    return change([](PropertyValue::Dictionary&) {}, true);
}

// Every change to stored values passes through here. `apply` runs with m_lock held and finishes
// before the return, so the callers' lambdas may capture by reference.
Result<> UserDefaults::change(const std::function<void(PropertyValue::Dictionary&)>& apply, bool durable) {
    std::lock_guard guard(m_lock);
    if (m_sharing == Sharing::thisProcess) {
        // Memory changes before the file does, so a failed write leaves the new value readable in
        // this process.
        apply(m_values);
        m_changeCount.fetch_add(1, std::memory_order_release);
        return writeSettingsFile(m_file, m_values, durable);
    }
    auto fileLock = FileLock::acquire(m_file);
    if (!fileLock)
        return fail(fileLock.error());
    auto values = readSettingsFile(m_file);
    if (!values) {
        // Done under the file lock, so no other process using that lock can put a good file in
        // place between the failed read and the rename.
        moveAside(m_file, values.error());
        values = PropertyValue::Dictionary{};
    }
    apply(*values);
    // Raised before the write, yet nobody reads too early: a reader that sees the new count must
    // take m_lock in object(), and so waits until the write has ended.
    m_changeCount.fetch_add(1, std::memory_order_release);
    return writeSettingsFile(m_file, *values, durable);
}

} // namespace tarvel::platform
