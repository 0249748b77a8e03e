#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/Reader_FeedDiscovery.h"
#include "setup/AddSubscriptionController_Page.h"

namespace tarvel {
class FileChooser;
class OPMLImporter;
} // namespace tarvel

namespace tarvel::setup {

// The search page of one source: the address or name to look for, "Search", on the web page of an account with
// social sources the rows that open the other sources' pages, and "Import from OPML…" for an account that imports.
// A handed-in address is searched at once. Found feeds are marked when the account already has them (on the
// store's reader) and shown on the Select page. Thread: main.
class AddSubscriptionController::Search final : public AddSubscriptionController::Page {
public:
    Search(std::shared_ptr<ServiceConnector> connector, std::optional<std::string> url, Reader::FeedSource source);

    // A subscribe address without the scheme prefix it came with: "feed:https://…" keeps https, "feed://host/p"
    // becomes "host/p".
    static std::string normalizedURL(std::string_view url);
    // The file panel of the OPML import: the desktop's (FilePanel) unless another was installed; none brings it back.
    static void setFileChooser(std::shared_ptr<FileChooser> chooser);

    const std::string& initialUrl() const { return m_initialUrl; }
    Reader::FeedSource source() const { return m_source; }
    const std::shared_ptr<ServiceConnector>& connector() const { return m_connector; }

    void search();
    // The OPML import starts as the page first appears, and cancelling its file choice closes the flow.
    void importOnAppear() { m_importsOnAppear = true; }
    void showSelect(std::string link, std::vector<Reader::FeedLink> feeds);

    bool isValid() override;
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::shared_ptr<forms::FormView::TextFieldCell> searchCell() const { return m_searchCell.lock(); }
    void startSearch(); // the busy state, then search()
    void discover(const std::string& text);
    void didDiscover(std::string link, std::optional<std::vector<Reader::FeedLink>> feeds, std::optional<Error> error);
    void openSource(Reader::FeedSource source);
    void addSourceRow(std::string key, const std::string& title, std::function<void()> action);
    void importOPML();

    std::shared_ptr<ServiceConnector> m_connector;
    std::string m_initialUrl;
    Reader::FeedSource m_source;
    std::weak_ptr<forms::FormView::TextFieldCell> m_searchCell;
    std::shared_ptr<OPMLImporter> m_importer;
    bool m_importsOnAppear = false;
};

// The address the account's feeds and a found feed are compared by: no scheme, no leading "www.", case folded.
std::string feedComparisonKey(std::string_view url);

} // namespace tarvel::setup
