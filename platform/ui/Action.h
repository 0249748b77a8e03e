#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel::ui {

// A typed action id: an interned name such as "cancelOperation:", compared by identity. Responders handle actions in
// code (Responder::performAction), never by looking names up at run time. Thread: any (the table is locked).
class Action final {
public:
    Action() = default; // no action
    explicit Action(std::string_view name);

    std::string_view name() const { return m_name ? std::string_view(*m_name) : std::string_view(); }
    bool isEmpty() const { return m_name == nullptr; }
    bool operator==(const Action&) const = default;

    struct Hash {
        std::size_t operator()(const Action& a) const { return std::hash<const void*>()(a.m_name); }
    };

private:
    const std::string* m_name = nullptr; // owned by the intern table, which lives for the process
};

// The standard key-binding actions every responder understands (each has a virtual member on Responder).
namespace actions {
inline const Action cancelOperation{"cancelOperation:"};
inline const Action moveLeft{"moveLeft:"};
inline const Action moveRight{"moveRight:"};
inline const Action moveUp{"moveUp:"};
inline const Action moveDown{"moveDown:"};
inline const Action moveToBeginningOfDocument{"moveToBeginningOfDocument:"};
inline const Action moveToEndOfDocument{"moveToEndOfDocument:"};
inline const Action pageUp{"pageUp:"};
inline const Action pageDown{"pageDown:"};
inline const Action scrollPageUp{"scrollPageUp:"};
inline const Action scrollPageDown{"scrollPageDown:"};
inline const Action scrollToBeginningOfDocument{"scrollToBeginningOfDocument:"};
inline const Action scrollToEndOfDocument{"scrollToEndOfDocument:"};
inline const Action insertNewline{"insertNewline:"};
inline const Action insertTab{"insertTab:"};
inline const Action insertBacktab{"insertBacktab:"};
inline const Action deleteBackward{"deleteBackward:"};
inline const Action deleteForward{"deleteForward:"};
inline const Action selectAll{"selectAll:"};
} // namespace actions

} // namespace tarvel::ui
