#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Roles.h"
#include "corekit/tables/CoreTableViewReusableView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::ui {
class Layer;
class ViewController;
} // namespace tarvel::ui

namespace tarvel::corekit {
class CoreButton;
}

namespace tarvel::corekit::tables {

class CoreTableView;

// Kept for row subclasses; the base drawing does not depend on it. `defaultStyle` is the design's `default`.
enum class CoreTableViewCellStyle : int { defaultStyle = 0, value1 = 1, value2 = 2, subtitle = 3 };
std::optional<CoreTableViewCellStyle> cellStyleFromRawValue(std::int64_t raw); // none outside 0...3

// The table's separator setting; rows draw their own separators.
enum class CoreTableViewCellSeparatorStyle : int { none = 0, singleLine = 1 };
std::optional<CoreTableViewCellSeparatorStyle> separatorStyleFromRawValue(std::int64_t raw); // none outside 0...1

// The swipe classes (CoreTableViewCellSwipe.h).
class CoreTableViewCellSwipeAction;
class CoreTableViewCellSwipeInfo;
class CoreTableViewCellSwipeView;

// A table row, the base of every list row: the content view its text and image are drawn into, the selected and
// highlighted states with the face's colours, the rounded selected background, the redraw filter (a row that
// answers a displayHash is drawn again only when the hash changes), the context-menu focus ring, the button action
// that reaches the table's delegate, the content geometry and the default drawing (layouts A, B and C). The table
// places and reuses rows; a row never places itself. Made only through make<T>, since the content view is added
// once the row is owned. Thread: main.
class CoreTableViewCell : public CoreTableViewReusableView, public roles::TableViewCell {
public:
    class ContentView;
    using SwipeAction = CoreTableViewCellSwipeAction;
    using SwipeInfo = CoreTableViewCellSwipeInfo;
    using SwipeView = CoreTableViewCellSwipeView;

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
    ~CoreTableViewCell() override;

    // The list rows' insets, which headers share: 15 points at the sides in the classic look, else the standard
    // spacing + 10.
    static ui::EdgeInsets defaultContentInsets();
    // Where row content starts in a row of the width with further insets around it: the content column is at most
    // 45 font sizes wide and centred.
    static double contentMinX(double width, ui::EdgeInsets additional, const ui::Font& font);

    // The stored properties.
    const std::shared_ptr<ContentView>& contentView() const { return m_contentView; }
    const std::shared_ptr<CoreBackgroundView>& selectedBackgroundView() const { return m_selectedBackgroundView; }
    std::shared_ptr<CoreTableView> tableView() const { return m_tableView.lock(); }
    void setTableView(std::weak_ptr<CoreTableView> tableView) { m_tableView = std::move(tableView); }
    const std::shared_ptr<SwipeInfo>& swipeInfo() const { return m_swipeInfo; }
    CoreTableViewCellStyle style() const { return m_style; }
    // The string-drawing codes: 0 left, 1 centred, 2 right, 4 natural.
    int textAlignment() const { return m_textAlignment; }
    void setTextAlignment(int alignment) { m_textAlignment = alignment; }
    bool isObserving() const { return m_observing; }
    const std::optional<std::string>& headerLeading() const { return m_headerLeading; }
    virtual void setHeaderLeading(std::optional<std::string> value) {
        m_headerLeading = std::move(value);
        noteAccessibilityChange();
    }
    const std::optional<std::string>& headerTrailing() const { return m_headerTrailing; }
    virtual void setHeaderTrailing(std::optional<std::string> value) {
        m_headerTrailing = std::move(value);
        noteAccessibilityChange();
    }
    const std::optional<std::string>& title() const { return m_title; }
    virtual void setTitle(std::optional<std::string> value) {
        m_title = std::move(value);
        noteAccessibilityChange();
    }
    const std::optional<std::string>& text() const { return m_text; }
    virtual void setText(std::optional<std::string> value) {
        m_text = std::move(value);
        noteAccessibilityChange();
    }
    const ui::ImageRef& image() const { return m_image; }
    void setImage(ui::ImageRef image) { m_image = std::move(image); }
    const std::optional<std::string>& imageName() const { return m_imageName; }
    // A different name loads the application's image of that name (none for a name that could leave the resource
    // folder, or without such an image); none clears the image.
    void setImageName(std::optional<std::string> name);
    bool needsDisplayOnStateChange() const { return m_needsDisplayOnStateChange; }
    const std::optional<std::int64_t>& lastDisplayHash() const { return m_lastDisplayHash; }
    bool needsDisplayOnBecomingVisible() const { return m_needsDisplayOnBecomingVisible; }
    bool willDisplay() const { return m_willDisplay; }
    const std::shared_ptr<ui::Layer>& contextMenuFocusRing() const { return m_contextMenuFocusRing; }

    // The virtual operations, in the order row subclasses know them.
    // Controls inside the row send this: the delegate hears which row's button it was.
    virtual void cellButtonAction(CoreButton& sender);
    // Registered at most once for "CoreWindow.FirstResponderDidChange", which recolours the selection.
    virtual void observeFirstResponder(bool observe);
    virtual ui::Rect selectedBackgroundFrame() const;
    virtual void updateSelectedBackground();
    bool isSelected() const override { return m_isSelected; }
    // Selecting clears the highlight; a change updates the background and the observation and redraws when the
    // face gives selected rows other colours.
    virtual void setSelected(bool selected);
    bool isHighlighted() const override { return m_isHighlighted; }
    virtual void setHighlighted(bool highlighted);

    // Published as a row named by its strings (rows that draw other things compose their own), selected with the
    // selection, at its place in its section; selecting or pressing it selects the row as a click does, through
    // the delegate. Its strings, selection and place note their changes (the table's registry notes a new place),
    // so a sync reads a row again only when one of them changed; a subclass that composes its name from anything
    // else notes those changes too, or answers false.
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::row; }
    bool accessibilityNotesChanges() const override { return true; }
    std::string accessibilityName() const override;
    unsigned accessibilityStates() const override;
    ui::AccessibilityPosition accessibilityPosition() const override;
    bool accessibilitySelect() override;
    bool accessibilityPerformPress() override { return accessibilitySelect(); }
    // Which layout the default drawing takes: A (wrapping title), B (title line and text lines) or C (plain).
    virtual bool wrapsTitle() const { return false; }
    virtual bool showsTextLines() const { return false; }
    virtual bool wrapsText() const { return true; }
    virtual ui::EdgeInsets contentInsets() const { return defaultContentInsets(); }
    virtual fonts::FontRef titleFont() const;
    virtual fonts::FontRef textFont() const;
    virtual fonts::FontRef headerLeadingFont() const;
    virtual fonts::FontRef headerTrailingFont() const;
    virtual ui::Size imageSize() const { return {}; } // zero: no image column
    virtual double imageSpacing() const { return 5; }
    virtual ui::Color titleColor() const;
    virtual ui::Color textColor() const;
    virtual ui::Color headerLeadingColor() const;
    virtual ui::Color headerTrailingColor() const;
    virtual ui::Color imageColor() const;
    virtual double maxContentWidth() const;
    virtual ui::Rect contentRect(ui::Rect bounds) const;
    virtual bool uppercasesHeaderLeading() const { return true; }
    // The row's reset: no selection, observation, strings, image, ring or swipe. The table runs it alone when it
    // pools the row, and after the reusable view's own reset when it hands the row out again.
    virtual void prepareRowForReuse();
    void prepareForReuse() override;
    void resetForReuse() override;
    void faceDidChange() override;
    // Forgets the last hash and draws again.
    virtual void invalidateDisplay();
    // The table tells a row that leaves the visible area while the user scrolls, with the scroll distance
    // (positive when the content moved up).
    virtual void didScrollOut(double /*delta*/) {}
    // The drawing hooks of layoutText; each answers the rectangle it used where it says so.
    virtual ui::Rect drawTitle(const std::string& title, ui::Rect rect);
    virtual ui::Rect drawHeaderTrailing(const std::string& header, fonts::FontRef font, std::optional<ui::Color> color,
                                        ui::Rect rect);
    virtual ui::Rect drawHeaderLeading(const std::string& header, ui::Rect rect);
    virtual void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect);
    virtual void drawImagePlaceholder(ui::Rect rect);
    // The row's content for the dirty rectangle: the base lays out and draws its strings and image.
    virtual void drawContent(ui::Rect dirtyRect);
    // A hash of what the row shows; none disables the redraw filter.
    virtual std::optional<std::int64_t> displayHash() const { return std::nullopt; }
    // The row's column came on screen: a drawing deferred while it was hidden is made now.
    virtual void didBecomeVisible(ui::ViewController& controller);
    virtual void hideContextMenuFocusRing(bool animated);

    // Lays out and draws the image column, the header line, the title and the text in the current context.
    void layoutText();
    // Whether the last layoutText left text out of a string it drew (an ellipsis, or lines beyond its room).
    bool cutText() const { return m_cutText; }

    // The redraw filter: the content view draws only when the hash changed and the row's column is not hidden
    // before the pinned one.
    using CoreTableViewReusableView::setNeedsDisplay;
    virtual void setNeedsDisplay();
    void setFrame(ui::Rect frame) override;
    void mouseDown(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;
    // The target of the first-responder notice.
    void updateBackground();

    // Run by make: adds the content view.
    virtual void finishInit();

    // The swipe (CoreTableViewCell_Swipe.cpp). The row takes a horizontal pan over from the columns when it starts
    // inside the row and moves towards a side the delegate gives an action; it then gets every state of that pan.
    std::shared_ptr<ui::Responder> navigationPanHandlerFor(ui::GestureRecognizer& pan) override;
    void handleNavigationPan(ui::GestureRecognizer& pan) override;
    // Each acts only while the row still holds that swipe: a newer swipe or a reuse leaves it alone.
    void returnSwipe(const std::shared_ptr<SwipeInfo>& info);
    void resetSwipe(const std::shared_ptr<SwipeInfo>& info);
    // How far the content is slid: the x translation of the row's sublayer transform.
    double swipeOffset() const;

protected:
    // What drawString drew: the rectangle's width with the height of the lines drawn, and whether text was left out.
    struct DrawnString {
        ui::Rect rect;
        bool truncated = false;
    };
    // Draws the lines of the string that fit the rectangle (round(height / line height) of them, the last ending in
    // "…" when text remains), wrapped at its width and aligned by the string-drawing code. Within layoutText the
    // layout that counted a string's lines draws it. Every string of the row is drawn here, as plain text.
    virtual DrawnString drawString(const std::string& string, ui::Rect rect, const ui::Font& font,
                                   const ui::Color& color, int alignment);
    // The string's line count at the width, 0 for none.
    std::size_t lineCount(const std::string& string, const ui::Font& font, double width);

private:
    struct PassLayout {
        const ui::Font* font;
        std::unique_ptr<ui::TextLayout> layout;
    };
    ui::TextLayout& passLayout(const std::string& string, const ui::Font& font);
    bool isEmphasizedRow() const;
    ui::Color colorByState(const CoreFace::CellContent& content) const;
    void removeSelectedBackground();
    void setSwipeOffset(double offset);
    // Springs the content to the offset; the handler runs when the spring ends, or at once when none is needed.
    void animateSwipeOffset(double offset, double stiffness, double dampiness, std::function<void()> done);
    void cancelSwipeAnimation();

    std::shared_ptr<ContentView> m_contentView;
    std::shared_ptr<CoreBackgroundView> m_selectedBackgroundView;
    std::weak_ptr<CoreTableView> m_tableView;
    std::shared_ptr<SwipeInfo> m_swipeInfo; // never none
    CoreTableViewCellStyle m_style;
    int m_textAlignment = 0;
    bool m_observing = false;
    bool m_isSelected = false;
    bool m_isHighlighted = false;
    std::optional<std::string> m_headerLeading, m_headerTrailing, m_title, m_text;
    ui::ImageRef m_image;
    std::optional<std::string> m_imageName;
    bool m_needsDisplayOnStateChange = true;
    std::optional<std::int64_t> m_lastDisplayHash;
    bool m_needsDisplayOnBecomingVisible = false;
    bool m_willDisplay = false;
    std::shared_ptr<ui::Layer> m_contextMenuFocusRing;
    platform::NotificationCenter::Observation m_firstResponderObservation;
    std::vector<PassLayout> m_passLayouts; // the strings of the running layoutText
    bool m_inLayoutPass = false;
    bool m_cutText = false;
};

// Fills its row (by its autoresizing mask: the row's layer takes the new geometry only after its subviews) and draws
// the row's content; a size change redraws it.
class CoreTableViewCell::ContentView final : public CoreKitView {
public:
    explicit ContentView(ui::Rect frame);
    std::shared_ptr<CoreTableViewCell> cell() const { return m_cell.lock(); }
    void setCell(std::weak_ptr<CoreTableViewCell> cell) { m_cell = std::move(cell); }
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void setFrame(ui::Rect frame) override;

private:
    std::weak_ptr<CoreTableViewCell> m_cell;
};

} // namespace tarvel::corekit::tables
