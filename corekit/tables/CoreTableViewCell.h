#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"
#include "corekit/tables/CoreTableViewReusableView.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::tables {

class CoreTableView;

// Kept for row subclasses; the base drawing does not depend on it. `defaultStyle` is the design's `default`.
enum class CoreTableViewCellStyle : int { defaultStyle = 0, value1 = 1, value2 = 2, subtitle = 3 };
std::optional<CoreTableViewCellStyle> cellStyleFromRawValue(std::int64_t raw); // none outside 0...3

// The table's separator setting; rows draw their own separators.
enum class CoreTableViewCellSeparatorStyle : int { none = 0, singleLine = 1 };
std::optional<CoreTableViewCellSeparatorStyle> separatorStyleFromRawValue(std::int64_t raw); // none outside 0...1

// A table row: what the layout registers, pools and places. Its content is drawn into the content view, which
// calls drawContent. Made only through make<T>, since the content view is added once the row is owned.
// Thread: main.
class CoreTableViewCell : public CoreTableViewReusableView, public roles::TableViewCell {
public:
    class ContentView;

    template <typename T, typename... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto cell = std::make_shared<T>(std::forward<Args>(args)...);
        cell->finishInit();
        return cell;
    }
    static std::shared_ptr<CoreTableViewCell> create(CoreTableViewCellStyle style,
                                                     std::optional<std::string> reuseIdentifier) {
        return make<CoreTableViewCell>(style, std::move(reuseIdentifier));
    }
    CoreTableViewCell(CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier);

    // The list rows' insets, which headers share: 15 points at the sides in the classic look, else the standard
    // spacing + 10.
    static ui::EdgeInsets defaultContentInsets();

    const std::shared_ptr<ContentView>& contentView() const { return m_contentView; }
    std::shared_ptr<CoreTableView> tableView() const { return m_tableView.lock(); }
    void setTableView(std::weak_ptr<CoreTableView> tableView) { m_tableView = std::move(tableView); }
    CoreTableViewCellStyle style() const { return m_style; }

    bool isSelected() const override { return m_isSelected; }
    // Selecting clears the highlight; a change redraws the content.
    virtual void setSelected(bool selected);
    bool isHighlighted() const override { return m_isHighlighted; }
    virtual void setHighlighted(bool highlighted);

    // The row's content, in the content view's coordinates; the base draws nothing.
    virtual void drawContent(ui::Rect /*dirtyRect*/) {}
    // The content view's redraw.
    using CoreTableViewReusableView::setNeedsDisplay;
    virtual void setNeedsDisplay();
    // Forgets what was drawn and draws again.
    virtual void invalidateDisplay();
    // The table tells a row that leaves the visible area while the user scrolls, with the scroll distance
    // (positive when the content moved up).
    virtual void didScrollOut(double /*delta*/) {}

    // Run by make: adds the content view.
    virtual void finishInit();

private:
    std::shared_ptr<ContentView> m_contentView;
    std::weak_ptr<CoreTableView> m_tableView;
    CoreTableViewCellStyle m_style;
    bool m_isSelected = false;
    bool m_isHighlighted = false;
};

// Fills its row and redraws on every bounds change; its drawing is the row's drawContent.
class CoreTableViewCell::ContentView final : public CoreKitView {
public:
    explicit ContentView(ui::Rect frame);
    std::shared_ptr<CoreTableViewCell> cell() const { return m_cell.lock(); }
    void setCell(std::weak_ptr<CoreTableViewCell> cell) { m_cell = std::move(cell); }
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    std::weak_ptr<CoreTableViewCell> m_cell;
};

} // namespace tarvel::corekit::tables
