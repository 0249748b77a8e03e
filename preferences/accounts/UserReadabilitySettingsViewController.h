#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreBarItemDelegate.h"

namespace tarvel {
class User;
namespace platform {
class Database;
}
} // namespace tarvel

namespace tarvel::accounts {

// The page that picks the account's feeds whose articles open in Reader View: an explanation, "Select All" and
// "Deselect All", and one check box per listed feed in title order, an optional sticky feed first. The rows show
// what the user clicked at once; the feeds' `reader` flags are written on the store's writer, each click one
// transaction and the buttons one transaction for every listed feed. Rows are built once per load. Thread: main.
class UserReadabilitySettingsViewController : public forms::FormViewController,
                                              public corekit::nav::CoreBarItemDelegate {
public:
    explicit UserReadabilitySettingsViewController(std::shared_ptr<User> user);

    const std::shared_ptr<User>& user() const { return m_user; }
    // The feed shown first, followed by an 8-point space; set before the view loads.
    std::optional<std::string> stickyStreamId;

    // The feed rows in page order; the two buttons tick or clear all of them.
    std::vector<std::shared_ptr<forms::FormView::MultiButtonCell>> feedRows() const;

    // Every listed feed of the account gets the flag; nothing for an account that is gone. Inside a write
    // transaction on the given connection.
    static void setReaderForAllFeeds(const std::string& userId, bool reader, platform::Database& database);

    // "close.*" as the first controller of its navigation controller, else "navback.*"; then the title and an
    // empty placeholder. Assigning does nothing.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    // For "title.reader", a regular title item reading title(); no item for any other identifier.
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    // The text of the "title.reader" item.
    static std::string title();

    void viewDidLoad() override;

private:
    void buildRows();
    void addFeedRow(const std::string& feedId, const std::string& title, bool reader);

    std::shared_ptr<User> m_user;
    using Rows = std::vector<std::weak_ptr<forms::FormView::MultiButtonCell>>;
    // Shared with the buttons' handlers; weak, as the form view owns the rows and the rows their handlers.
    std::shared_ptr<Rows> m_feedRows = std::make_shared<Rows>();
};

} // namespace tarvel::accounts
