#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Store.h"
#include "store/testsupport/SettingsTestHome.h"

namespace tarvel::test {

// A fresh store for one test: while it lives TARVEL_HOME points at a temporary folder of its own and the store's
// configuration follows it, so the next Store::realm() of every thread opens a new, empty database there. The
// standard settings stay open for the life of the process, so they are opened once, first, in a folder of the whole
// test program: no test touches the user's settings, and one test's folder going away does not take them along.
class TempStore final {
public:
    TempStore() {
        programSettings();
        if (const char* previous = std::getenv("TARVEL_HOME"))
            m_previousHome = previous;
        ::setenv("TARVEL_HOME", m_home.path().c_str(), 1);
        Store::setUpConfiguration();
        Store::setCrashedOnLastOpen(false);
    }
    ~TempStore() {
        if (m_previousHome)
            ::setenv("TARVEL_HOME", m_previousHome->c_str(), 1);
        else
            ::unsetenv("TARVEL_HOME");
        Store::setUpConfiguration();
    }
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    const std::filesystem::path& home() const { return m_home.path(); }
    std::filesystem::path databasePath() const { return Store::configuration()->path; }

    // The standard settings of the test program, opened in its settings folder before any test changes TARVEL_HOME.
    static std::shared_ptr<platform::UserDefaults> programSettings() {
        static const auto defaults = [] {
            settingsTestHome();
            return platform::UserDefaults::standard();
        }();
        return defaults;
    }

private:
    TempDir m_home;
    std::optional<std::string> m_previousHome;
};

} // namespace tarvel::test
