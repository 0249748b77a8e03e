#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/TableColumn.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/NotificationToken.h"
#include "platform/objectdb/Results.h"
#include "store/Stream.h"

namespace tarvel {
class User;
}

namespace tarvel::lists {

// The troubleshooting page of one account's subscriptions whose last fetch failed: each listed feed whose stream
// holds a "request-error" value, by title, with the stored message, its address, a "TRY AGAIN" pill (a refresh of
// the feed's account, after which a mended feed leaves the list) and an "UNSUBSCRIBE" pill. A live
// query on main: a feed that fetches again leaves the list, a newly failing one joins it. Unsubscribing asks no
// question and goes through the feed's own account, whatever account shows the page. Thread: main.
class FailedFeedsPage final : public TablePageColumn {
public:
    class Cell;

    static constexpr std::string_view kTitleIdentifier = "title.fail";
    static constexpr std::string_view kCellIdentifier = "cell";
    // The button's texts as looked up (platform::localizedString), in capitals as the row draws its buttons.
    static constexpr std::string_view kUnsubscribe = platform::localizable("UNSUBSCRIBE");
    static constexpr std::string_view kUnsubscribing = platform::localizable("UNSUBSCRIBING…");

    static std::shared_ptr<FailedFeedsPage> create(const User& user);
    explicit FailedFeedsPage(const User& user); // through create(), which starts the observation

    std::string id() const override { return "FailedStreams"; }
    bool hasToolbar() const override { return false; }
    void setHasToolbar(bool) override {}

    const platform::Results<Stream>& collection() const { return m_collection; }
    const std::string& userId() const { return m_userId; }
    // "There were no errors during the last sync." without rows, else "Feeds with errors during the last sync.".
    static std::string caption(std::size_t count);
    // max(2 × ceil((title size × 2.4 + body line) / 2), 60) + 40.
    static double rowHeight();

    // The bar: "close.*" as the first page of its panel, else "navback.*"; then the title.
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    // The bar's separator fades in once the rows scroll under it.
    double navigationBarSeparatorVisiblity() const override;
    double navigationBarSeparatorInset() const override;

    // The row's button: disabled and "UNSUBSCRIBING…" until the subscription goes, back to "UNSUBSCRIBE" when the
    // account's service refuses.
    void unsubscribe(Cell& cell);
    // The row's Try Again: disabled and "TRYING AGAIN…" while the feed's account refreshes, back once it ended.
    void tryAgain(Cell& cell);

    void viewDidLoad() override;
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView& table, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(corekit::tables::CoreTableView&,
                                                                                IndexPath indexPath) override;

private:
    void collectionDidChange(const platform::CollectionChange& change);

    std::string m_userId;
    platform::Results<Stream> m_collection;
    platform::NotificationToken m_token;
    // One object per stream id, so a row's views stay with it while positions change.
    std::unordered_map<std::string, std::shared_ptr<std::string>> m_rowObjects;
};

// One failed feed: its title, the stored error and its address on three lines, the pill under them.
class FailedFeedsPage::Cell final : public corekit::tables::CoreTableViewCell {
public:
    static inline const ui::Action unsubscribeAction{"unsubscribe:"};
    static inline const ui::Action tryAgainAction{"tryAgain:"};
    using CoreTableViewCell::CoreTableViewCell;

    const std::shared_ptr<corekit::CoreButton>& unsubscribeButton() const { return m_button; }
    const std::shared_ptr<corekit::CoreButton>& tryAgainButton() const { return m_retry; }
    const std::optional<std::string>& streamId() const { return m_streamId; }
    const std::optional<std::string>& link() const { return m_link; }
    void setStream(const Stream& stream);
    void setUnsubscribing(bool unsubscribing);
    void setTrying(bool trying);
    bool isTrying() const { return m_trying; }

    ui::Rect contentRect(ui::Rect bounds) const override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void prepareForReuse() override;
    void drawContent(ui::Rect dirtyRect) override;
    void finishInit() override;

private:
    std::shared_ptr<corekit::CoreButton> m_button;
    std::shared_ptr<corekit::CoreButton> m_retry;
    bool m_trying = false;
    std::optional<std::string> m_streamId;
    std::optional<std::string> m_link;
};

} // namespace tarvel::lists
