#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "setup/AddSubscriptionController_Page.h"
#include "sync/Reader_FeedLink.h"

namespace tarvel::setup {

// Where the chosen feeds go: the account's folders (sorted by title, case folded) and a new folder by name. An
// account that files a feed in one folder at most allows one choice: a chosen folder clears the name, a typed name
// clears the folder. Nothing chosen subscribes without a folder. Thread: main.
class AddSubscriptionController::Folders final : public AddSubscriptionController::Page {
public:
    Folders(std::vector<Reader::FeedLink> feeds, std::shared_ptr<ServiceConnector> connector);

    const std::set<std::string>& folderIdSet() const { return m_folderIdSet; }
    void subscribe();

    bool isValid() override { return true; }
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    struct FolderRow {
        std::weak_ptr<forms::FormView::MultiButtonCell> row;
        std::string extId;
    };
    void clearChoice();
    void choose(forms::FormView::MultiButtonCell& row, const std::string& extId);
    void nameDidChange();
    std::shared_ptr<forms::FormView::TextFieldCell> nameRow() const;

    std::vector<Reader::FeedLink> m_feeds;
    std::shared_ptr<ServiceConnector> m_connector;
    bool m_allowsMultipleFolders = true;
    std::set<std::string> m_folderIdSet;
    std::vector<FolderRow> m_folderCells;
};

} // namespace tarvel::setup
