#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/ArticleListColumn.h"
#include "app/core/StateChangeHandling.h"
#include "lists/ArticleCell.h"
#include "lists/TableColumn.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/ItemsViewControllerSource.h"

namespace tarvel::corekit::nav {
class CoreBarItem;
}

namespace tarvel::lists {

// The middle column of the main window: the articles of the sidebar's current row under the current filter, in
// sections by day or by feed. It replaces its source whenever the row, the filter, the account, the order or the
// grouping change, keeps the current article selected across the swap when it is still listed, applies the
// source's change sets to the table with animations and makes a clicked article the current one. While a key held
// down walks the sidebar, only the row reached when the key is let go is loaded. Thread: main. One instance, owned
// by the root column controller.
class ArticleListController final : public TableColumn,
                                    public StoreDataSourceDelegate<ItemsViewControllerSource::Generic>,
                                    public app::StateChangeHandling,
                                    public app::ArticleListColumn {
public:
    using Source = ItemsViewControllerSource;
    static constexpr double kMinWidth = 300;
    static constexpr double kMaxWidth = 666;
    static constexpr double kKeyRepeatInterval = 1.0 / 60;
    static constexpr std::string_view kCellIdentifier = "cell";
    static constexpr std::string_view kHeaderIdentifier = "header";
    static constexpr std::string_view kFooterIdentifier = "footer";

    static std::shared_ptr<ArticleListController> create();
    ArticleListController();
    ~ArticleListController() override;

    std::string id() const override { return "items"; }
    double width() const override;
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return kMinWidth; }
    double maxWidth() const override;

    const std::shared_ptr<Source>& source() const { return m_source; }
    // The figures the last height pass used.
    const ArticleCell::Layout& rowLayout() const { return m_layout; }
    // The list's title: the row's, with a "%@" in it filled with the filter's title.
    std::string listTitle() const;
    // The count line, or the sync caption the sidebar handed over while the account syncs.
    const std::string& caption() const { return m_caption; }
    void setCaptionSyncing(std::optional<std::string> caption);

    // Replaces the source for the row; see the callers for the arguments each passes.
    void reloadSource(std::optional<Stream::Object> stream, int direction, bool force, bool keepsSelection,
                      bool withoutAnimation, std::int64_t batchSize, bool smallBatch);
    void clearSearch();
    // Selects the article to keep (opened from a link, else the one kept across the swap) once the list shows it.
    void reselectItem();
    void refreshVisibleRows();
    void itemOrderDidChange();
    void itemGroupingDidChange();
    void updateCaption();
    void updateTitle();

    // The column's face towards the root.
    void refreshRowHeights() override;
    bool restore(const Stream::Object& stream, const std::shared_ptr<Item>& item) override;
    void deselectAll() override;
    void selectPrevious(bool wrap) override;
    void setTitleAlignment(int alignment) override { m_titleAlignment = alignment; }
    int titleAlignment() const { return m_titleAlignment; }

    void filterDidChangeTo(std::int64_t filter, int selectionDirection) override;
    void userDidChangeTo(const User* user, int selectionDirection) override;
    void streamDidChangeTo(const Stream::Object* stream, int selectionDirection) override;

    bool dataSourceShouldDeliver(Source::Generic&) override;
    void dataSource(Source::Generic& source, const std::shared_ptr<Store::Changes>& changes) override;

    std::optional<std::int64_t> numberOfSectionsIn(corekit::tables::CoreTableView&) override;
    std::int64_t numberOfRowsInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    std::shared_ptr<corekit::tables::CoreTableViewCell> cellForRowAt(corekit::tables::CoreTableView& table,
                                                                     IndexPath indexPath) override;
    std::optional<std::shared_ptr<ui::View>> viewForHeaderInSection(corekit::tables::CoreTableView& table,
                                                                    std::int64_t section) override;
    std::optional<std::shared_ptr<ui::View>> viewForFooterInSection(corekit::tables::CoreTableView& table,
                                                                    std::int64_t section) override;
    bool tableViewWillRequestRowHeights(corekit::tables::CoreTableView& table) override;
    std::optional<double> heightForRowAt(corekit::tables::CoreTableView&, IndexPath indexPath) override;
    std::optional<std::vector<std::vector<double>>> heightForRowsIn(corekit::tables::CoreTableView&,
                                                                    const std::vector<std::int64_t>& sections) override;
    std::optional<corekit::tables::RepresentedObject> representedObjectForRowAt(corekit::tables::CoreTableView&,
                                                                                IndexPath indexPath) override;
    std::optional<corekit::tables::RepresentedObject>
    representedObjectForHeaderInSection(corekit::tables::CoreTableView&, std::int64_t section) override;
    bool didSelectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;
    bool didDeselectRowAt(corekit::tables::CoreTableView& table, IndexPath indexPath) override;

    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;

    void fontsDidChange() override;
    void faceDidChange() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<ArticleListController> self();
    void updateMetrics();
    void dropSource();
    // A new source for the row, installed and loaded; none once it reports itself invalidated.
    bool installSource(const Stream::Object& stream, bool newGeneration, std::int64_t batchSize, bool smallBatch,
                       bool keepsSelection, bool animated, int direction);
    void reloadEmpty(bool animated, int direction);
    bool isAnimatable() const;
    void scheduleKeyRepeatTick();
    void keyRepeatTick();
    std::optional<IndexPath> indexPathOf(const std::string& itemId) const;
    bool contains(IndexPath indexPath) const;
    void updateBars() {} // TODO(article-bars): the search and read-all buttons follow the source

    std::shared_ptr<Source> m_source;
    std::optional<Stream::Object> m_shownStream; // the source's row, with the renames since it was made
    double m_width = 320;
    int m_titleAlignment = 0;
    std::optional<std::string> m_prevFace;
    std::string m_currentFilter;
    std::optional<std::pair<std::optional<Stream::Object>, int>> m_queued;
    bool m_skipReadOnScroll = false;
    std::optional<std::string> m_captionSyncing;
    std::string m_caption;
    ArticleCell::Layout m_layout;
    std::shared_ptr<corekit::nav::CoreBarItem> m_titleItem;
    std::vector<platform::NotificationCenter::Observation> m_observations;
    // One object per section name, so that a header stays with its section while positions change.
    std::unordered_map<std::string, std::shared_ptr<std::string>> m_sectionObjects;
};

} // namespace tarvel::lists
