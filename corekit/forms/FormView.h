#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/Roles.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/foundation/NotificationCenter.h"

namespace tarvel::forms {

// The scroll view of every form: rows stacked full width in the order they were added, consecutive grouped rows
// joined into rounded blocks with a gap of 1 between rows, the content height set to the last row's bottom. It
// lays out again when it enters a window, when the fonts or the face change, and when its width changes only where
// a row's height depends on it. Thread: main.
class FormView : public corekit::tables::CoreScrollView, public corekit::roles::FormView {
public:
    class Cell;
    class ImageView;
    class TextCell;
    class SpaceCell;
    class ValueCell;
    class TextField;
    class TextFieldCell;
    class ButtonCell;
    class RowHover;
    class MultiButtonCell;
    class ImageCell;
    class ToggleCell;
    class SliderCell;
    class SelectCell;
    class ShortcutCell;
    class PopUpButton;
    class TextTraitsCell;
    class Separator;

    static constexpr double kRoundedInset = 15;
    static constexpr double kCornerRadius = 5;

    static std::shared_ptr<FormView> create(ui::Rect frame);
    explicit FormView(ui::Rect frame);

    const std::vector<std::shared_ptr<Cell>>& cells() const { return m_cells; }
    const std::vector<std::shared_ptr<Separator>>& separators() const { return m_separators; }

    bool layoutOnBoundsChange = false;
    bool prefersRoundedStyle = true;
    bool forceRoundedStyle = false;
    bool usesRoundedStyle() const override { return forceRoundedStyle || prefersRoundedStyle; }
    // The enclosing form's compact flag, kept once a form controller answered it.
    bool isCompact();
    const std::optional<bool>& cachedCompactLayout() const { return m_cachedCompactLayout; }

    // Places the row below the last one; the rounded insets and corners wait for the next layoutCells.
    void addCell(std::shared_ptr<Cell> cell);
    virtual void fontsDidChange();
    virtual void layoutCells(std::optional<double> width = std::nullopt); // none: the bounds width
    virtual void removeAllCells();
    // Scrolls, animated, just enough that the row is wholly in the band the bars leave visible.
    void scrollToVisible(const Cell& cell);

    void faceDidChange() override;
    void applyFrame(ui::Rect frame, ui::Size oldSize) override;
    void viewDidMoveToWindow() override;

private:
    void fitMasksToRows();

    std::vector<std::shared_ptr<Cell>> m_cells;
    std::vector<std::shared_ptr<Separator>> m_separators;
    std::optional<bool> m_cachedCompactLayout;
    platform::NotificationCenter::Observation m_fontObservation;
};

// The record of the gap below a row. It is never shown: the form's background shows through the gap.
class FormView::Separator final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool usesCellBackground = false;
    // The form rows' background when usesCellBackground, else the face's cell separator.
    void applyFaceColour();
};

} // namespace tarvel::forms
