#pragma once

#include <string>

#include "app/core/LayoutClass.h"
#include "store/Stream-Object.h"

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
    // Starts adding a subscription for what a "feed:" (or the program's own scheme) link names.
    virtual void addSubscription(const std::string& /*url*/) {}
};

} // namespace tarvel::app
