/*
 * Keeps a table row's selection, highlight, image and context-menu ring, and turns changes of them
 * into updates of two subviews: a transparent content view that draws the row, and a selected
 * background made on demand beneath it. State changes go through updateBackground, then to
 * setNeedsDisplay when the face's colours depend on the state. setNeedsDisplay defers work for
 * hidden columns and skips it when the display hash is unchanged. Rows must be built through
 * finishInit once a shared pointer owns them, and pass through prepareRowForReuse before they show
 * other content. The row knows its table only weakly, so code that needs the table handles its
 * absence.
 */
#include "corekit/tables/CoreTableViewCell.h"

#include <cmath>
#include <set>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewCellSwipe.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"
#include "store/IndexPath.h"

namespace tarvel::corekit::tables {

namespace {

// TODO(spacing): read the interface's standard spacing once the setting exists; 10 is its default.
constexpr double kStandardSpacing = 10;
// Shared by the ring's fade and the background's return to full alpha, so both springs run with
// equal stiffness.
constexpr double kFocusRingStiffness = 500;
constexpr std::string_view kFirstResponderDidChange = "CoreWindow.FirstResponderDidChange";

// Read on each call and not cached, so the geometry and selection code follow the current value of
// the setting.
bool isClassic() {
    return platform::UserDefaults::standard()->boolValue("appearance.classic");
}

// Two comparisons cover the three colours. A face whose contents are all uniform lets a row change
// state without redrawing its text and image.
bool isUniform(const CoreFace::CellContent& content) {
    return content.normal == content.selected && content.selected == content.unemphasizedSelected;
}

} // namespace

// The range check comes before the cast, so a value that is returned is one of the named styles.
std::optional<CoreTableViewCellStyle> cellStyleFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<CoreTableViewCellStyle>(raw);
}

std::optional<CoreTableViewCellSeparatorStyle> separatorStyleFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 1)
        return std::nullopt;
    return static_cast<CoreTableViewCellSeparatorStyle>(raw);
}

// The content view is created here but not attached: shared_from_this works only once a shared
// pointer owns the row, so finishInit does the rest.
CoreTableViewCell::CoreTableViewCell(CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : CoreTableViewReusableView(std::move(reuseIdentifier)),
      m_contentView(std::make_shared<ContentView>(defaultViewFrame())), m_swipeInfo(std::make_shared<SwipeInfo>()),
      m_style(style) {
}

CoreTableViewCell::~CoreTableViewCell() = default;

void CoreTableViewCell::finishInit() {
    // The frame is set before the content view knows its row, so this size change does not ask a
    // half-built row to redraw.
    m_contentView->setFrame(bounds());
    m_contentView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    m_contentView->setCell(std::static_pointer_cast<CoreTableViewCell>(shared_from_this()));
    addSubview(m_contentView);
}

// Geometry.

ui::EdgeInsets CoreTableViewCell::defaultContentInsets() {
    if (isClassic())
        return {7, 15, 7, 15};
    return {7, kStandardSpacing + 10, 7, kStandardSpacing + 10};
}

// Uses the default insets and the given font, not the row's virtual ones. For width 800, no
// further insets, a 13-point font and the non-classic look: 760 is available, the cap is 585, so x
// is 20 + floor(87.5) = 107.
double CoreTableViewCell::contentMinX(double width, ui::EdgeInsets additional, const ui::Font& font) {
    const ui::EdgeInsets insets = defaultContentInsets();
    double x = additional.left + insets.left;
    const double available = width - (additional.left + insets.left) - (additional.right + insets.right);
    const double cap = std::floor(font.pointSize() * 45);
    if (cap < available)
        x += std::floor((available - cap) * 0.5);
    return x;
}

// Follows the virtual titleFont, so a subclass with another title font also changes the width of
// its content column and of its selected background.
double CoreTableViewCell::maxContentWidth() const {
    return std::floor(titleFont()->pointSize() * 45);
}

// Insets are taken off first and the cap applied to what remains. The same steps as in contentMinX
// keep headers and rows aligned when insets and font agree.
ui::Rect CoreTableViewCell::contentRect(ui::Rect b) const {
    const ui::EdgeInsets i = contentInsets();
    ui::Rect r(b.minX() + i.left, b.minY() + i.top, b.width() - (i.left + i.right), b.height() - (i.top + i.bottom));
    const double cap = maxContentWidth();
    if (cap < r.size.width) {
        r.origin.x += std::floor((r.size.width - cap) * 0.5);
        r.size.width = cap;
    }
    return r;
}

ui::Rect CoreTableViewCell::selectedBackgroundFrame() const {
    const ui::Rect b = bounds();
    if (isClassic())
        return b;
    // The background reaches 10 points past the content on each side. With width 800, side insets
    // of 20 and a cap of 585, the column is 625 wide at x 87, and the background is 605 wide at x
    // 97, while the content starts at 107.
    const ui::EdgeInsets i = contentInsets();
    const double w = std::min(maxContentWidth() + i.left + i.right, b.width());
    const ui::Rect column(b.minX() + std::floor((b.width() - w) * 0.5), b.minY(), w, b.height());
    // The lower bound of zero matters for rows narrower than 20 points, whose width would
    // otherwise turn negative.
    return ui::Rect(column.minX() + kStandardSpacing, column.minY(), std::max(0.0, w - 2 * kStandardSpacing),
                    column.height());
}

void CoreTableViewCell::setFrame(ui::Rect frame) {
    // An equal view frame is not enough to skip the work: the layer must have it as well, or a
    // layer that lags behind would keep its old geometry.
    if (frame == this->frame() && layer() && layer()->frame() == frame)
        return;
    CoreTableViewReusableView::setFrame(frame);
    // Only this look needs the explicit frame. The classic background fills the row and is resized
    // by its autoresizing mask.
    if (!isClassic() && m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(selectedBackgroundFrame());
}

// Fonts and colours.

fonts::FontRef CoreTableViewCell::titleFont() const {
    return fonts::cellTitle();
}
fonts::FontRef CoreTableViewCell::textFont() const {
    return fonts::bodyRegular();
}
fonts::FontRef CoreTableViewCell::headerLeadingFont() const {
    return fonts::caption1Regular();
}
fonts::FontRef CoreTableViewCell::headerTrailingFont() const {
    return fonts::caption1Regular();
}

bool CoreTableViewCell::isEmphasizedRow() const {
    return isEmphasized();
}

// Highlighted and selected rows share their colours; emphasis only picks between the two selected
// variants and has no effect on a row in neither state.
ui::Color CoreTableViewCell::colorByState(const CoreFace::CellContent& content) const {
    if (!m_isSelected && !m_isHighlighted)
        return content.normal;
    return isEmphasizedRow() ? content.selected : content.unemphasizedSelected;
}

ui::Color CoreTableViewCell::titleColor() const {
    return colorByState(face()->cell.title);
}
ui::Color CoreTableViewCell::textColor() const {
    return colorByState(face()->cell.text);
}
ui::Color CoreTableViewCell::headerLeadingColor() const {
    return colorByState(face()->cell.headerLeading);
}
ui::Color CoreTableViewCell::headerTrailingColor() const {
    return colorByState(face()->cell.headerTrailing);
}
ui::Color CoreTableViewCell::imageColor() const {
    return colorByState(face()->cell.image);
}

// Selection.

void CoreTableViewCell::observeFirstResponder(bool observe) {
    // Repeated calls with the same value stop here, which keeps the registration single whatever
    // the order of selection and highlight changes.
    if (observe == m_observing)
        return;
    m_observing = observe;
    if (!observe) {
        m_firstResponderObservation.reset();
        return;
    }
    // The row owns the observation and the observation owns the handler, so a strong capture would
    // form a cycle and the row would never be freed.
    std::weak_ptr<CoreTableViewCell> weak = std::static_pointer_cast<CoreTableViewCell>(shared_from_this());
    m_firstResponderObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kFirstResponderDidChange), [weak](const platform::Notification&) {
            if (auto cell = weak.lock())
                cell->updateBackground();
        });
}

void CoreTableViewCell::updateBackground() {
    // The selection's colour goes to its own view, and the row's own background is given an empty
    // value.
    updateSelectedBackground();
    setBackground(std::any());
}

void CoreTableViewCell::removeSelectedBackground() {
    if (!m_selectedBackgroundView)
        return;
    m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView.reset();
}

// The view exists only while the row is selected or highlighted. Its corner radius or resizing
// mask is set once, at creation; colour and border are set again on each call because the view
// outlives single state changes.
void CoreTableViewCell::updateSelectedBackground() {
    if (!m_isSelected && !m_isHighlighted) {
        removeSelectedBackground();
        return;
    }
    if (!m_selectedBackgroundView) {
        auto background = CoreBackgroundView::create(selectedBackgroundFrame());
        background->layer()->setMasksToBounds(true);
        if (isClassic())
            background->setAutoresizingMask(ui::View::Autoresizing::widthSizable |
                                            ui::View::Autoresizing::heightSizable);
        else
            background->layer()->setCornerRadius(5);
        // Placed below the content view, whose clear background lets the selection show behind the
        // text.
        addSubview(background, Ordering::below, m_contentView.get());
        m_selectedBackgroundView = std::move(background);
    }
    const auto shown = face(); // the reference below must not outlive the face
    const auto& backgrounds = shown->cell.selectedBackground;
    const bool emphasized = isEmphasizedRow();
    m_selectedBackgroundView->setBackground(std::any(emphasized ? backgrounds.emphasized : backgrounds.unemphasized));
    // The row that keyboard commands act on, outlined as the desktop outlines focus.
    const auto table = tableView();
    // A row that is only highlighted gets no outline, nor does a selected row that is not
    // emphasized.
    const bool focused = emphasized && m_isSelected && table && table->showsKeyboardFocus();
    auto& layer = *m_selectedBackgroundView->layer();
    layer.setBorderWidth(focused ? CoreTableView::kFocusRingWidth : 0);
    layer.setBorderColor(focused ? std::optional<ui::Color>(CoreTableView::focusRingColor()) : std::nullopt);
}

void CoreTableViewCell::setSelected(bool selected) {
    if (selected) {
        // Clearing the highlight before the early return needs no background update: an already
        // selected row looks the same with or without it.
        m_isHighlighted = false;
        if (m_isSelected)
            return;
        m_isSelected = true;
        observeFirstResponder(true);
    } else {
        if (!m_isSelected)
            return;
        m_isSelected = false;
        // A row can be highlighted after it was selected. Deselecting it then leaves the
        // highlight, whose colour still depends on emphasis, so the observation must stay.
        observeFirstResponder(m_isHighlighted);
    }
    noteAccessibilityChange();
    updateBackground();
    // The request still passes the redraw filter: a row that answers a displayHash must let the
    // hash reflect its state, or this call draws nothing new.
    if (m_needsDisplayOnStateChange)
        setNeedsDisplay();
}

// Unlike setSelected, this leaves the other flag alone, so a row can be both. The observation ends
// only when neither flag is set.
void CoreTableViewCell::setHighlighted(bool highlighted) {
    if (highlighted == m_isHighlighted)
        return;
    m_isHighlighted = highlighted;
    observeFirstResponder(m_isSelected || m_isHighlighted);
    updateBackground();
    if (m_needsDisplayOnStateChange)
        setNeedsDisplay();
}

void CoreTableViewCell::faceDidChange() {
    CoreTableViewReusableView::faceDidChange();
    // Removed first so that updateBackground builds a new view, with the corner or mask setup made
    // again, instead of recolouring the old one.
    removeSelectedBackground();
    updateBackground();
    const auto shown = face();
    const auto& cell = shown->cell;
    m_needsDisplayOnStateChange = !(isUniform(cell.title) && isUniform(cell.text) && isUniform(cell.headerLeading) &&
                                    isUniform(cell.headerTrailing) && isUniform(cell.image));
    // The hash describes the row's content and may be equal under the new face, in which case the
    // filter would keep the old colours on screen.
    m_lastDisplayHash.reset();
    setNeedsDisplay();
}

// The redraw filter.

void CoreTableViewCell::setNeedsDisplay() {
    // Runs before the filter, so a change is noted even when the drawing is deferred or skipped.
    noteAccessibilityChange(); // a subclass's composed name follows what it draws, which it asks to redraw
    m_willDisplay = false;
    auto table = tableView();
    // A row without a table looks up the controller from itself.
    auto controller = table ? corekit::viewController(*table) : corekit::viewController(*this);
    if (controller && dynamic_cast<ui::SizeableViewController*>(controller.get()) &&
        isColumnHiddenBeforePinned(*controller)) {
        // The stored hash is left as it was. The call made when the column appears then compares
        // with the last requested drawing, not with this deferred one.
        m_needsDisplayOnBecomingVisible = true;
        return;
    }
    // Hashes 7, 7, 8 in a row give a drawing, a skip and a drawing. Without a hash, nothing is
    // remembered and each request that gets here draws.
    const auto hash = displayHash();
    if (!hash)
        m_lastDisplayHash.reset();
    else if (m_lastDisplayHash == hash)
        return;
    else
        m_lastDisplayHash = hash;
    m_willDisplay = true;
    m_needsDisplayOnBecomingVisible = false;
    m_contentView->setNeedsDisplay();
}

void CoreTableViewCell::invalidateDisplay() {
    // For changes the hash does not cover. In a hidden column the forgotten hash stays forgotten,
    // so the deferred drawing is not filtered out later.
    m_lastDisplayHash.reset();
    setNeedsDisplay();
}

void CoreTableViewCell::didBecomeVisible(ui::ViewController& /*controller*/) {
    if (m_needsDisplayOnBecomingVisible)
        setNeedsDisplay();
}

// Buttons, the context menu and the focus ring.

void CoreTableViewCell::cellButtonAction(CoreButton& sender) {
    auto table = std::dynamic_pointer_cast<CoreTableView>(enclosingTableView(*this));
    if (!table)
        return;
    const auto& rows = table->tableLayout().indexPathForCell();
    // The layout's map holds the rows it has placed, keyed by their shared pointers. A button in a
    // row that is not in the map has no index path, and its action is dropped.
    const auto row = rows.find(std::static_pointer_cast<CoreTableViewCell>(shared_from_this()));
    if (row == rows.end())
        return;
    if (auto delegate = table->tableLayout().tableDelegate())
        delegate->performActionForButton(*table, sender, row->second);
}

void CoreTableViewCell::mouseDown(const ui::Event& event) {
    // A control-click counts as a right click and does not reach the base class as an ordinary
    // press.
    if (event.hasModifiers(ui::modifierFlags::control)) {
        rightMouseDown(event);
        return;
    }
    CoreTableViewReusableView::mouseDown(event);
}

void CoreTableViewCell::rightMouseDown(const ui::Event& event) {
    // A ring from an earlier menu leaves its layer before the member is replaced, or it would stay
    // on screen with nothing left to remove it.
    if (m_contextMenuFocusRing)
        m_contextMenuFocusRing->removeFromSuperlayer();
    m_contextMenuFocusRing = CoreLayer::create();
    auto table = tableView();
    if (!table || !table->showContextMenu(*this, event)) {
        m_contextMenuFocusRing.reset();
        CoreTableViewReusableView::rightMouseDown(event);
        return;
    }
    auto& ring = *m_contextMenuFocusRing;
    if (isClassic()) {
        ring.setFrame(bounds().insetBy(2, 2));
        ring.setCornerRadius(4);
    } else {
        ring.setFrame(selectedBackgroundFrame());
        ring.setCornerRadius(5);
        // Half alpha lets the ring stand out over the selection; hideContextMenuFocusRing sets it
        // back to 1.
        if (m_selectedBackgroundView)
            m_selectedBackgroundView->setAlpha(0.5);
    }
    const ui::Color accent = CoreButton::accentColor();
    ring.setBorderColor(accent);
    ring.setBorderWidth(2);
    ring.setZPosition(9);
    ring.setBackgroundColor(accent.withAlpha(0.05));
    // The ring is a sublayer of the content view, so that view must have a layer before the next
    // line uses it.
    m_contentView->setWantsLayer(true);
    m_contentView->layer()->addSublayer(m_contextMenuFocusRing);
}

void CoreTableViewCell::hideContextMenuFocusRing(bool animated) {
    if (animated) {
        if (!m_contextMenuFocusRing)
            return;
        // Moving the ring out of the member frees it for a new menu while this one fades. The
        // completion handler's copy keeps the layer alive until it is removed.
        std::shared_ptr<ui::Layer> ring = std::move(m_contextMenuFocusRing);
        anim::AnimatableViewAnimator fade(ring);
        fade.stiffness = kFocusRingStiffness;
        fade.completionHandler = [ring](bool) { ring->removeFromSuperlayer(); };
        fade.setAlpha(0);
        if (m_selectedBackgroundView) {
            anim::AnimatableViewAnimator restore(m_selectedBackgroundView);
            restore.stiffness = kFocusRingStiffness;
            restore.setAlpha(1);
        }
        return;
    }
    // Disabling actions makes the hiding and the alpha change take effect at once instead of
    // animating implicitly.
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    if (m_contextMenuFocusRing) {
        m_contextMenuFocusRing->setHidden(true);
        m_contextMenuFocusRing->removeFromSuperlayer();
        m_contextMenuFocusRing.reset();
    }
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setAlpha(1);
    ui::Transaction::commit();
}

// Reuse.

void CoreTableViewCell::setImageName(std::optional<std::string> name) {
    // An unchanged name returns early, so the image is not looked up again and one given through
    // setImage stays in place.
    if (name == m_imageName)
        return;
    m_imageName = std::move(name);
    // The lookup stays inside the resource folder: a name with "/" or ".." finds nothing.
    m_image = m_imageName ? ui::Image::named(*m_imageName) : nullptr;
}

void CoreTableViewCell::prepareForReuse() {
    CoreTableViewReusableView::prepareForReuse();
    prepareRowForReuse();
}

void CoreTableViewCell::resetForReuse() {
    prepareRowForReuse();
}

// Sets the flags directly and updates the background once, where setSelected and setHighlighted
// would each do so and might request a redraw.
void CoreTableViewCell::prepareRowForReuse() {
    removeSelectedBackground();
    cancelSwipeAnimation(); // a settling swipe would go on moving the reused row
    setSublayerTransform3D(ui::Transform3D::identity());
    // A new object, not a cleared one: swipe callbacks that still hold the old one no longer match
    // the row's and leave it alone.
    m_swipeInfo = std::make_shared<SwipeInfo>();
    {
        // The running transform animation is cancelled before the identity is set, so it cannot
        // write over the reset value.
        anim::AnimatableViewAnimator animator(m_contentView);
        animator.setTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
    }
    m_contentView->setTransform3D(ui::Transform3D::identity());
    m_contentView->setFrame(bounds());
    m_isSelected = false;
    m_isHighlighted = false;
    noteAccessibilityChange();
    observeFirstResponder(false);
    updateBackground();
    setTitle(std::nullopt);
    setText(std::nullopt);
    setHeaderTrailing(std::nullopt);
    setHeaderLeading(std::nullopt);
    setImageName(std::nullopt);
    // Needed besides setImageName, which returns early when no name was set and would leave an
    // image given directly.
    setImage(nullptr);
    m_needsDisplayOnBecomingVisible = false;
    // Comes after the virtual setters, since a subclass may request a redraw from them and so
    // record a hash. The next content is then drawn even if its hash equals the old one.
    m_lastDisplayHash.reset();
    if (m_contextMenuFocusRing) {
        m_contextMenuFocusRing->removeFromSuperlayer();
        m_contextMenuFocusRing.reset();
    }
}

// The content view.

CoreTableViewCell::ContentView::ContentView(ui::Rect frame) : CoreKitView(frame) {
    // The layer setup is skipped for a view that has no layer yet.
    if (const auto& l = layer()) {
        l->setContentsGravity(ui::ContentsGravity::resize);
        l->setNeedsDisplayOnBoundsChange(true);
    }
    setBackgroundColor(ui::Color::clear());
}

void CoreTableViewCell::ContentView::draw(ui::GraphicsContext& /*context*/, ui::Rect dirtyRect) {
    // The link to the row is weak because the row owns this view; once the row is gone, nothing is
    // drawn.
    if (auto row = cell())
        row->drawContent(dirtyRect);
}

void CoreTableViewCell::ContentView::setFrame(ui::Rect frame) {
    // Read before the base call replaces it. A mere move keeps the drawing; a new size changes
    // wrapping and layout, which the hash need not reflect, so the hash is dropped before the
    // redraw request.
    const ui::Size old = this->frame().size;
    CoreKitView::setFrame(frame);
    if (frame.size == old)
        return;
    if (auto row = cell()) {
        row->m_lastDisplayHash.reset();
        row->setNeedsDisplay();
    }
}

namespace {

std::optional<IndexPath> indexPathIn(const CoreTableView& table, const CoreTableViewCell& cell) {
    // A key that owns nothing: the lookup compares addresses, and a screen reader's sync asks this of every row
    // on screen each frame, where the reference count's atomics would be most of the cost.
    const std::shared_ptr<CoreTableViewCell> self(std::shared_ptr<CoreTableViewCell>(),
                                                  const_cast<CoreTableViewCell*>(&cell));
    const auto& map = table.tableLayout().indexPathForCell();
    // The key is good for this lookup only; it must not be stored, since it does not keep the row
    // alive.
    const auto found = map.find(self);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

std::optional<IndexPath> indexPathOf(const CoreTableViewCell& cell) {
    const auto table = cell.tableView();
    return table ? indexPathIn(*table, cell) : std::nullopt;
}

} // namespace

std::string CoreTableViewCell::accessibilityName() const {
    // Asked of every row on screen each frame: appended in place, no temporaries.
    std::string name;
    // Absent and empty strings leave no stray separator: title "Inbox", empty text and leading
    // header "Mon" give "Inbox, Mon". The base name is used when all four are missing or empty.
    for (const auto* part : {&m_title, &m_text, &m_headerLeading, &m_headerTrailing})
        if (*part && !(*part)->empty()) {
            if (!name.empty())
                name += ", ";
            name += **part;
        }
    return name.empty() ? View::accessibilityName() : name;
}

unsigned CoreTableViewCell::accessibilityStates() const {
    return m_isSelected ? ui::AccessibilityState::selected : 0;
}

ui::AccessibilityPosition CoreTableViewCell::accessibilityPosition() const {
    const auto table = tableView();
    const auto indexPath = table ? indexPathIn(*table, *this) : std::nullopt;
    // A row without a table, or one the layout has not placed, reports an empty position.
    if (!indexPath)
        return {};
    // Counted in the whole list, as a screen reader walks it: day sections are headings between rows, not lists.
    const std::int64_t section = indexPathSection(*indexPath);
    const std::int64_t sections = table->numberOfSections();
    std::int64_t before = 0, count = 0;
    // With sections of 3 and 5 rows, the row at index 1 of section 1 is 3 + 1 + 1 = 5 of 8. The
    // loop runs on past the row's section because the total needs every section.
    for (std::int64_t s = 0; s < sections; ++s) {
        const std::int64_t rows = table->numberOfRowsInSection(s);
        if (s < section)
            before += rows;
        count += rows;
    }
    return {static_cast<int>(before + indexPathRow(*indexPath)) + 1, static_cast<int>(count)};
}

bool CoreTableViewCell::accessibilitySelect() {
    const auto indexPath = indexPathOf(*this);
    const auto table = tableView();
    // Answers true only when the table accepts the selection. The row does not set its own state
    // here; that is left to the table.
    return indexPath && table && table->selectRow(*indexPath, 0).has_value();
}

} // namespace tarvel::corekit::tables
