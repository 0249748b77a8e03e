#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace tarvel::test {

// Listens on the session bus, on a connection of its own, for the launcher entry's "Update" signals that a dock
// would act on; the signals arrive while the test iterates the main queue. Fails the test when there is no bus
// (run it under dbus-run-session). Thread: main.
class LauncherEntryListener final {
public:
    struct Update {
        std::string applicationURI;
        std::int64_t count = -1; // -1: not in the signal
        bool countVisible = false;
        bool hasCountVisible = false;
        bool operator==(const Update&) const = default;
    };

    LauncherEntryListener(); // returns once the bus routes the signals here
    ~LauncherEntryListener();
    LauncherEntryListener(const LauncherEntryListener&) = delete;
    LauncherEntryListener& operator=(const LauncherEntryListener&) = delete;

    bool isListening() const { return m_connection != nullptr; }
    const std::vector<Update>& updates() const { return m_updates; }
    // Runs the main queue until an update equal to the one given arrives after those already checked.
    bool waitFor(const Update& update);

private:
    GDBusConnection* m_connection = nullptr;
    unsigned m_subscription = 0;
    std::vector<Update> m_updates;
    std::size_t m_checked = 0;
};

} // namespace tarvel::test
