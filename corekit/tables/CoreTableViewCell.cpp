#include "corekit/tables/CoreTableViewCell.h"

#include "corekit/base/ImageDrawing.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {

namespace {
// TODO(spacing): read the interface's standard spacing once the setting exists; 10 is its default.
constexpr double kStandardSpacing = 10;
} // namespace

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

CoreTableViewCell::CoreTableViewCell(CoreTableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : CoreTableViewReusableView(std::move(reuseIdentifier)),
      m_contentView(std::make_shared<ContentView>(defaultViewFrame())), m_style(style) {
}

void CoreTableViewCell::finishInit() {
    m_contentView->setFrame(bounds());
    m_contentView->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    m_contentView->setCell(std::static_pointer_cast<CoreTableViewCell>(shared_from_this()));
    addSubview(m_contentView);
}

ui::EdgeInsets CoreTableViewCell::defaultContentInsets() {
    if (platform::UserDefaults::standard()->boolValue("appearance.classic"))
        return {7, 15, 7, 15};
    return {7, kStandardSpacing + 10, 7, kStandardSpacing + 10};
}

void CoreTableViewCell::setSelected(bool selected) {
    if (selected)
        m_isHighlighted = false;
    if (selected == m_isSelected)
        return;
    m_isSelected = selected;
    m_contentView->setNeedsDisplay();
}

void CoreTableViewCell::setHighlighted(bool highlighted) {
    if (highlighted == m_isHighlighted)
        return;
    m_isHighlighted = highlighted;
    m_contentView->setNeedsDisplay();
}

void CoreTableViewCell::setNeedsDisplay() {
    m_contentView->setNeedsDisplay();
}

void CoreTableViewCell::invalidateDisplay() {
    setNeedsDisplay();
}

CoreTableViewCell::ContentView::ContentView(ui::Rect frame) : CoreKitView(frame) {
    if (const auto& l = layer()) {
        l->setContentsGravity(ui::ContentsGravity::resize);
        l->setNeedsDisplayOnBoundsChange(true);
    }
    setBackgroundColor(ui::Color::clear());
}

void CoreTableViewCell::ContentView::draw(ui::GraphicsContext& /*context*/, ui::Rect dirtyRect) {
    if (auto row = cell())
        row->drawContent(dirtyRect);
}

} // namespace tarvel::corekit::tables
