#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "store/ArticleListSourceObject.h"
#include "store/Item_Observer.h"

namespace tarvel::corekit::tables {
class CoreTableView;
}

namespace tarvel::web {
class ThumbnailView;
}

namespace tarvel::lists {

// What the article list offers its rows: the article of a row whose top left the visible area while the user
// scrolled down. The table's delegate adopts it.
class ArticleScrollOutHandler {
public:
    virtual void readOnScroll(const std::string& itemId) = 0;

protected:
    ~ArticleScrollOutHandler() = default;
};

// One row of the article list: a header line (feed or author, time, star and tag marks), the title and a text
// preview, the feed's favicon and the article's thumbnail, all drawn from a live observer of the article, so the
// row follows read, starred and tag changes on its own. Read articles are dimmed unless the user turned that off.
// The texts are always computed; the row redraws only when what it shows changed. Thread: main.
class ArticleCell : public corekit::tables::CoreTableViewCell {
public:
    using Row = ArticleListSourceRow;
    enum class ThumbnailMode { None = -1, Large = 0, Small = 1, Medium = 2 };
    static std::optional<ThumbnailMode> thumbnailModeFromRawValue(std::int64_t raw); // -1...2 only

    static constexpr double kSmallThumbnailSide = 48;
    static constexpr double kMediumThumbnailSide = 70;
    static constexpr double kThumbnailSpacing = 5;
    static constexpr double kVerticalInset = 10;

    // From "app.item-thumbnails" on first use (medium when unset or out of range); reloadThumbnailMode() reads the
    // setting again after it changed.
    static ThumbnailMode thumbnailMode();
    static void reloadThumbnailMode();
    // The favicon box: none in the small mode or with favicons hidden, else the renderer's for the items face.
    static ui::Size faviconSize();
    static bool showsFavicons();
    // The width the row's text column gets in the table.
    static double textWidth(corekit::tables::CoreTableView& table);

    // What the list works row heights out from, once per height pass.
    struct Layout {
        double textWidth = 0;
        double largeThumbnailHeight = 0;
        double mediumThumbnailWidth = 0;
        bool isLarge = false;
        bool isMedium = true;
        double unmeasuredTextHeight = 0; // for a row whose text was never measured
    };
    static Layout layoutFor(corekit::tables::CoreTableView& table);
    // The row's height, from its memo when the width, mode and flags are those it was made for; else computed from
    // the measured text sizes and stored back in the memo.
    static double rowHeight(ArticleListSourceObject& row, const Layout& layout, bool hideTextPreviews, bool classic);

    ArticleCell(corekit::tables::CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    ~ArticleCell() override;

    const std::shared_ptr<web::ThumbnailView>& thumbnailView() const { return m_thumbnailView; }
    const std::shared_ptr<Item::Observer>& item() const { return m_item; }
    const std::optional<Row>& itemData() const { return m_itemData; }
    // A row of another article restarts the observer and the loading; the same article again changes nothing.
    void setItemData(std::optional<Row> row);
    // The thumbnail, or in the small mode the feed's icon file ("/placeholder" without one); none otherwise.
    std::optional<std::string> thumbnailURL() const;
    bool hasThumbnail() const;
    void loadItem();
    // Whether the favicon image was taken for the row's feed (an answer for another face or feed is ignored).
    void acceptFavicon(const std::shared_ptr<corekit::CoreFace>& face, const std::string& key,
                       const ui::ImageRef& image, bool loose);

    // The texts of the row, computed from the observed article.
    // "Title, Feed, 10:42, unread, starred": what the row shows, in reading order.
    std::string accessibilityName() const override;
    std::optional<std::string> computedHeaderLeading() const;
    std::optional<std::string> computedHeaderTrailing() const;
    std::optional<std::string> computedTitle() const;
    std::optional<std::string> computedText() const;
    bool isDimmed() const;

    // The texts follow the article; values from outside are ignored.
    void setHeaderLeading(std::optional<std::string>) override {}
    void setHeaderTrailing(std::optional<std::string>) override {}
    void setTitle(std::optional<std::string>) override {}
    void setText(std::optional<std::string>) override {}

    bool wrapsTitle() const override { return true; }
    ui::EdgeInsets contentInsets() const override;
    ui::Rect contentRect(ui::Rect bounds) const override;
    corekit::fonts::FontRef headerTrailingFont() const override;
    ui::Size imageSize() const override { return faviconSize(); }
    ui::Color titleColor() const override;
    ui::Color headerTrailingColor() const override;
    bool uppercasesHeaderLeading() const override;
    ui::Rect drawHeaderLeading(const std::string& header, ui::Rect rect) override;
    ui::Rect drawHeaderTrailing(const std::string& header, corekit::fonts::FontRef font, std::optional<ui::Color> color,
                                ui::Rect rect) override;
    ui::Rect drawTitle(const std::string& title, ui::Rect rect) override;
    void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) override;
    void drawImagePlaceholder(ui::Rect rect) override;
    void drawContent(ui::Rect dirtyRect) override;
    std::optional<std::int64_t> displayHash() const override;
    void didBecomeVisible(ui::ViewController& controller) override;
    void setNeedsDisplay() override;
    void setFrame(ui::Rect frame) override;
    void faceDidChange() override;
    void prepareForReuse() override;
    void resetForReuse() override;
    void finishInit() override;
    // A row that left over the top hands its article to the table's delegate.
    void didScrollOut(double delta) override;
    // A two-finger double tap opens the thumbnail's picture in the image viewer, flying out of and back into the
    // thumbnail, which fades while the viewer shows it.
    void smartMagnify(const ui::Event& event) override;

    // The thumbnail's frame in the row for the current mode; none when the layer stays where it is.
    std::optional<ui::Rect> thumbnailFrame() const;
    // Where the thumbnail shows now, in the table's coordinates.
    ui::Rect thumbnailInTable() const;

private:
    void refreshTexts();
    void refreshThumbnail();
    void requestFavicon(bool loose);
    void observeNotifications();
    void imageDidBecomeAvailable(const std::string& key);
    std::optional<Item::Observer::Data> data() const;

    std::shared_ptr<web::ThumbnailView> m_thumbnailView;
    std::shared_ptr<Item::Observer> m_item;
    std::optional<Row> m_itemData;
    bool m_needsFavicon = false;
    platform::NotificationCenter::Observation m_dimObservation;
    platform::NotificationCenter::Observation m_iconObservation;
    platform::NotificationCenter::Observation m_stateObservation;
    platform::NotificationCenter::Observation m_renameObservation;
};

} // namespace tarvel::lists
