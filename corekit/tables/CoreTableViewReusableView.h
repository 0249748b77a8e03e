#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreBackgroundView.h"

namespace tarvel::corekit::tables {

// The base of every view a table recycles (rows, section headers and footers): the pool it returns to and whether
// the layout keeps it pinned at the top of the visible area. The table calls prepareForReuse when a view leaves its
// pool, the layout resetForReuse when it hides a view and pools it. Thread: main.
class CoreTableViewReusableView : public CoreBackgroundView {
public:
    // Made at the standard view frame.
    explicit CoreTableViewReusableView(std::optional<std::string> reuseIdentifier);

    const std::optional<std::string>& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::optional<std::string> identifier) { m_reuseIdentifier = std::move(identifier); }

    virtual void resetForReuse() {}

    bool isPinned() const { return m_isPinned; }
    // didPin and didUnpin run only when the value changes.
    void setPinned(bool pinned);
    virtual void didPin() {}
    virtual void didUnpin() {}

    // Shown at full alpha behind its neighbours, its frame what its layer shows, and never pinned across a reuse.
    virtual void prepareForReuse();

private:
    std::optional<std::string> m_reuseIdentifier;
    bool m_isPinned = false;
};

} // namespace tarvel::corekit::tables
