#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "feeds/Reader_FeedDiscovery.h"
#include "setup/AddSubscriptionController_Page.h"

namespace tarvel::setup {

// The feeds a discovery found: one toggle row per new feed (one new feed starts chosen), the feeds the account
// already has as a dimmed section that cannot be chosen, and "Subscribe" or "Add to Folder…" once a feed is chosen.
// Thread: main.
class AddSubscriptionController::Select final : public AddSubscriptionController::Page {
public:
    Select(Reader::FeedSource source, std::vector<Reader::FeedLink> feeds, std::string link,
           std::shared_ptr<ServiceConnector> connector);

    const std::vector<Reader::FeedLink>& feeds() const { return m_feeds; }
    const std::string& link() const { return m_link; }
    // The chosen feeds by address.
    const std::map<std::string, Reader::FeedLink>& subscribeFeeds() const { return m_subscribeFeeds; }

    void subscribe();
    void addToFolder();

    bool isValid() override;
    bool isCellEnabled(const forms::FormView::Cell& cell) override;
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    void viewDidLoad() override;

private:
    void addFeedRow(const Reader::FeedLink& feed, bool existing);
    void toggle(forms::FormView::MultiButtonCell& row, const Reader::FeedLink& feed);

    Reader::FeedSource m_source;
    std::vector<Reader::FeedLink> m_feeds;
    std::string m_link;
    std::shared_ptr<ServiceConnector> m_connector;
    std::map<std::string, Reader::FeedLink> m_subscribeFeeds;
    std::vector<std::weak_ptr<forms::FormView::MultiButtonCell>> m_subscribeCells;
    std::vector<std::weak_ptr<forms::FormView::MultiButtonCell>> m_existingCells;
};

// Blank: nothing but white space and new lines.
bool isBlankText(std::string_view text);

} // namespace tarvel::setup
