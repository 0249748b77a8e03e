#pragma once

#include <string>

#include "appcore/LayoutClass.h"
#include "store/Stream_Object.h"

namespace tarvel {
class User;
} // namespace tarvel

namespace tarvel::app {

// The subscription list (id "streams") and a folder's list (id "folder") as the root controller sees them.
// Thread: main; the account is main's database's.
class SidebarColumn {
public:
    virtual ~SidebarColumn() = default;

    // Installs the account's subscriptions, loaded at once, and selects the row; false when that fails or there is
    // no row to select.
    virtual bool restore(const User& user, const Stream::Object* stream) = 0;
    // The width both subscription lists share.
    virtual double defaultWidth() const = 0;
    virtual void setDefaultWidth(double width) = 0;
    // The title alignment follows the class.
    virtual void layoutClassDidChange(LayoutClass layoutClass) = 0;

    // Selects the row with direction 0 when the list holds it, so it becomes the current stream and the article
    // list loads; false when it is not listed or there is no data yet.
    virtual bool selectRow(const Stream::Object& /*row*/) { return false; }
    // Selects All Items while the column shows that account: where an import's new subscriptions all are.
    virtual bool selectAllItems(const std::string& /*userId*/) { return false; }
    // Starts adding a subscription for what a "feed:" (or the program's own scheme) link names: among every account
    // that can take one, the address filled in; the column tells the user when none can.
    virtual void addSubscription(const std::string& /*url*/) {}
    // After the article list marked the whole current stream read: the next row, skipping a read folder's own
    // feeds (none left: nothing selected, and back to the list)...
    virtual void selectNextAfterMarkAllAsRead() {}
    // ...or, where the read stream leaves the list under the unread filter, the neighbours kept for the next move.
    virtual void prepareMovesAfterMarkAllAsRead() {}
    // What the article list asks of the subscription list; a column that cannot do it ignores it.
    // Selects the row after (direction 1) or before (-1) the selected one, loading its articles; false without one.
    virtual bool selectAdjacentRow(int /*direction*/, bool /*wrap*/) { return false; }
    virtual bool hasAdjacentRow(int /*direction*/) const { return false; }
    // The pull at the end of the article list: the next subscription.
    virtual void selectNextAfterPull() { selectAdjacentRow(1, true); }
    // Syncs the shown account, as its refresh control does.
    virtual void syncAccount() {}
};

} // namespace tarvel::app
