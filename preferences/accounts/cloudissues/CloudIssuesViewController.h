#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/TableColumn.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/cloudrecords/CoreCloud.h"

namespace tarvel {
class User;
}

namespace tarvel::services {

// The column that lists the cloud engine's error log of one cloud account (the feed account or the read-later
// list), newest first, with the count under the title and a button that copies the whole log as text. It shows
// the log as it was when made and after every new entry of that engine; any other account shows an empty list and
// never changes. A column rather than a table controller, so a settings page can push it. Thread: main.
class CloudIssuesViewController final : public lists::TablePageColumn {
public:
    class Cell;

    static constexpr std::string_view kTitleIdentifier = "title.cloudissues";
    static constexpr std::string_view kCopyIdentifier = "copy.cloudissues";
    static constexpr std::string_view kCellIdentifier = "cell";

    static std::shared_ptr<CloudIssuesViewController> create(const User& user);
    explicit CloudIssuesViewController(const User& user); // through create(), which starts the observation

    std::string id() const override { return "CloudIssues"; }

    const std::string& userId() const { return m_userId; }
    // The entries shown, newest first.
    const std::vector<CoreCloud::EngineError>& collection() const { return m_collection; }

    // The engine's new entry: its log is taken again and the table fully reloaded (with the old list when the
    // notification carries no engine).
    void refreshForNewErrors(const platform::Notification& notification);
    // The text "Copy as Text" puts on the clipboard: a heading, then every entry's log text between "---" lines.
    std::string logText() const;
    void copyLog();
    // "No errors", "1 error", "<n> errors".
    static std::string caption(std::size_t count);
    // The newest entry of the account's error log in a line for its settings page ("Last sync error, <date>: "
    // and what went wrong); none without an engine or an entry. Main.
    static std::optional<std::string> lastErrorText(const User& user);

    // The bar: "close.*" as the first column of its navigation controller, else "navback.*"; then the title and
    // the copy button.
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void viewDidLoad() override;

    // Also shows the count under the title, when a bar has the title item.
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView& table, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(corekit::tables::CoreTableView&,
                                                                                IndexPath indexPath) override;

private:
    void take(const std::vector<CoreCloud::EngineError>& errors);
    std::vector<std::string> trailingItemIdentifiers() const override { return {std::string(kCopyIdentifier)}; }
    const CoreCloud::EngineError* entry(IndexPath indexPath) const;

    std::string m_userId;
    std::weak_ptr<CoreCloud> m_engine; // none for an account that is not a cloud account
    std::vector<CoreCloud::EngineError> m_collection;
    // One object per entry, oldest first: the log only grows, so an entry keeps its object across reloads.
    std::vector<corekit::tables::RepresentedObject> m_rowObjects;
    platform::NotificationCenter::Observation m_observation;
};

// One entry: its date line in the cell title font and colour, the code and description below in the body font.
class CloudIssuesViewController::Cell final : public corekit::tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;

    const std::optional<CoreCloud::EngineError>& error() const { return m_error; }
    void setError(std::optional<CoreCloud::EngineError> error);
    // The entry's log text, "-" without one.
    std::string shownText() const;

    void prepareForReuse() override;
    void drawContent(ui::Rect dirtyRect) override;

private:
    std::optional<CoreCloud::EngineError> m_error;
};

} // namespace tarvel::services
