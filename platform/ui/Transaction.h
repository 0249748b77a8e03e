#pragma once

#include <memory>

namespace tarvel::ui {

class Window;

// Groups changes to the trees so each window with changes is asked for one redraw, at the outermost commit.
// Transactions nest; a change made outside any opens an implicit one, committed on the next turn of the main queue.
// Layers never animate implicitly, so disableActions is only kept for the code that asks. Thread: main (checked).
class Transaction final {
public:
    Transaction() = delete;

    static void begin();
    static void commit(); // a commit without its begin is a bug
    // Commits an open implicit transaction now.
    static void flush();
    // Per transaction, restored by its commit; false outside any.
    static bool disableActions();
    static void setDisableActions(bool disable);

    // A change to the window's tree: remembered until the outermost commit.
    static void noteChange(const std::shared_ptr<Window>& window);
};

// A transaction for its scope with actions disabled: changes made in one go, nothing of them animating on its own.
class QuietTransaction final {
public:
    QuietTransaction() {
        Transaction::begin();
        Transaction::setDisableActions(true);
    }
    ~QuietTransaction() { Transaction::commit(); }
    QuietTransaction(const QuietTransaction&) = delete;
    QuietTransaction& operator=(const QuietTransaction&) = delete;
};

} // namespace tarvel::ui
