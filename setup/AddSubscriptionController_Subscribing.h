#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/Error.h"
#include "setup/AddSubscriptionController_Page.h"
#include "sync/Reader_FeedLink.h"

namespace tarvel::corekit {
class CoreKitView;
}

namespace tarvel::setup {

// The progress pages that end the flow: a centred title and a spinner while the connector works, the flow refusing
// input meanwhile. The work starts once, when the page first appears. Success closes the flow; a failure asks to
// try again (back to the page before, as it was) or to close. Thread: main; the connector answers on any thread.
class AddSubscriptionController::Subscribing final : public AddSubscriptionController::Page {
public:
    // A name that is blank after trimming is no new folder; any other is kept as typed.
    Subscribing(std::shared_ptr<ServiceConnector> connector, std::vector<Reader::FeedLink> feeds,
                std::vector<std::string> folders, std::optional<std::string> newFolder);

    const std::vector<Reader::FeedLink>& feeds() const { return m_feeds; }
    const std::vector<std::string>& folders() const { return m_folders; }
    const std::optional<std::string>& newFolder() const { return m_newFolder; }
    bool isLoading() const { return m_isLoading; }
    const std::shared_ptr<corekit::CoreKitView>& spinner() const { return m_spinner; }

    void finish(bool success, std::optional<Error> error);

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::shared_ptr<ServiceConnector> m_connector;
    std::vector<Reader::FeedLink> m_feeds;
    std::vector<std::string> m_folders;
    std::optional<std::string> m_newFolder;
    bool m_isLoading = false;
    std::shared_ptr<corekit::CoreKitView> m_spinner;
};

// The OPML file's import, from the search page. A file that cannot be read (no permission, gone, a folder), one
// that holds no OPML list, a broken one or one without feeds is named in the alert with what to do; an import of
// only part of the file is told apart and only closes.
class AddSubscriptionController::Importing final : public AddSubscriptionController::Page {
public:
    Importing(std::shared_ptr<ServiceConnector> connector, std::filesystem::path fileURL);

    const std::filesystem::path& fileURL() const { return m_fileURL; }
    bool isLoading() const { return m_isLoading; }
    const std::shared_ptr<corekit::CoreKitView>& spinner() const { return m_spinner; }

    void finish(bool success, bool partial, std::optional<Error> error);

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    void viewDidLoad() override;
    void viewDidAppear() override;

private:
    std::shared_ptr<ServiceConnector> m_connector;
    std::filesystem::path m_fileURL;
    bool m_isLoading = false;
    std::shared_ptr<corekit::CoreKitView> m_spinner;
};

} // namespace tarvel::setup
