#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/navigation/TableColumn.h"
#include "setup/AddSubscriptionController.h"

namespace tarvel::setup {

// "Select Account…": one row per account that can take the subscription, in the order given; choosing one opens
// its search page with the address handed on. Thread: main.
class AddSubscriptionController::Users final : public lists::TableColumn {
public:
    Users(std::vector<std::string> userIds, std::optional<std::string> url);

    const std::vector<std::string>& userIds() const { return m_userIds; }
    const std::optional<std::string>& url() const { return m_url; }

    std::string id() const override { return "add-subscription-users"; }
    double width() const override { return kFlexibleWidth; }
    void setWidth(double /*width*/) override {}
    double minWidth() const override { return 240; }
    double maxWidth() const override { return kFlexibleWidth; }

    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView& table, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     corekit::tables::IndexPath indexPath) override;
    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override { return 1; }
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView& table,
                                         corekit::tables::IndexPath indexPath) override;
    bool didSelectRowAt(corekit::tables::CoreTableView& table, corekit::tables::IndexPath indexPath) override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;
    void viewDidLoad() override;

private:
    std::vector<std::string> m_userIds;
    std::optional<std::string> m_url;
};

} // namespace tarvel::setup
