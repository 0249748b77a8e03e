#pragma once

#include <string>

#include <sys/types.h>

#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

// A real Secret Service for tests: a private D-Bus session bus with an unlocked gnome-keyring-daemon of its own,
// keeping a throwaway keyring in a temporary HOME. Started on first use, once per process, because GDBus keeps the
// first session bus it connects to; it points HOME, the XDG folders and DBUS_SESSION_BUS_ADDRESS of this process
// at the temporary folder, so call shared() before anything opens the session bus. Stopped at exit. The bus
// activates nothing, so a call that would prompt fails instead of waiting for a window. Thread: main.
class SecretServiceSession final {
public:
    static SecretServiceSession& shared();
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    bool isRunning() const { return m_failure.empty(); }
    const std::string& failure() const { return m_failure; } // why it could not start, for the test's message

private:
    SecretServiceSession();
    std::string start();

    TempDir m_home;
    pid_t m_bus = 0;
    pid_t m_keyring = 0; // not our child: the daemon detaches itself
    std::string m_failure;
};

} // namespace tarvel::test
