#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel::app {

class RootColumnsBase;

// Brings the columns back as the user left them: the pinned column and the three column widths are saved as the
// navigation changes and read when the root's view loads; the selection (the application state) is put back into
// the columns on the root's first appearance. A guard key, on disk before the restoration starts and cleared after
// it, makes the launch after a crash inside the restoration start from nothing. Part of its root. Thread: main.
class Restoration final {
public:
    static constexpr std::string_view kControllerKey = "app.state.controller";
    static constexpr std::string_view kUsersWidthKey = "app.state.controller.users";
    static constexpr std::string_view kStreamsWidthKey = "app.state.controller.streams";
    static constexpr std::string_view kItemsWidthKey = "app.state.controller.items";
    static constexpr std::string_view kGuardKey = "crashed.on.restoring.state";

    explicit Restoration(RootColumnsBase& root) : m_root(root) {}

    // While the view loads, before the columns exist: the guard of a crashed restoration, the cover while the
    // launch is deferred, and the saved pinned column.
    void load();
    // Once the columns exist.
    void applyWidths();
    void savePinnedColumn();
    void saveWidths();
    // From the first appearance: restores, lays out again and fades the cover out.
    void finishSetup();
    void restoreState();

    const std::optional<std::string>& restoredColumnId() const { return m_restoredColumnId; }

private:
    RootColumnsBase& m_root;
    std::optional<std::string> m_restoredColumnId;

    void setGuard(bool on);
};

} // namespace tarvel::app
