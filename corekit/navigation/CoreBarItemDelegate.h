#pragma once

#include <any>
#include <memory>
#include <string>

namespace tarvel::corekit::nav {

class CoreBarItem;

// What every column adopts for its bar items: it builds the items it knows and performs their actions.
class CoreBarItemDelegate {
public:
    virtual ~CoreBarItemDelegate() = default;
    // A new item for an identifier the controller knows; none for any other. Asked only on a cache miss.
    virtual std::shared_ptr<CoreBarItem> itemWithIdentifier(const std::string& /*identifier*/) { return nullptr; }
    // Performs the item's action and answers true; false when the item is not the controller's.
    virtual bool performActionForItem(CoreBarItem& /*item*/, const std::any& /*sender*/) { return false; }
};

} // namespace tarvel::corekit::nav
