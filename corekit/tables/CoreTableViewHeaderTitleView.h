#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/Fonts.h"
#include "corekit/base/TextAlignment.h"
#include "corekit/tables/CoreTableViewHeaderFooterView.h"

namespace tarvel::corekit::tables {

// The hairline under a header-like view: one device pixel under its bottom edge, 10 points in from each side; empty
// in the classic look ("appearance.classic").
ui::Rect headerLineRect(const ui::View& view);

// The ready-made section header: its title in upper case on one line, and while the header is pinned a separator
// line along its bottom edge over the face's header background. "appearance.classic" shows no line. The getters
// from lineRect to titleColor are where subclasses change the look. Thread: main.
class CoreTableViewHeaderTitleView : public CoreTableViewHeaderFooterView {
public:
    static std::shared_ptr<CoreTableViewHeaderTitleView> create(std::optional<std::string> reuseIdentifier) {
        return make<CoreTableViewHeaderTitleView>(std::move(reuseIdentifier));
    }
    explicit CoreTableViewHeaderTitleView(std::optional<std::string> reuseIdentifier);

    // Kept as given; the drawing upper-cases it. Setting it redraws.
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    TextAlignment align() const { return m_align; }
    void setAlign(TextAlignment align) { m_align = align; }
    const std::shared_ptr<CoreKitView>& line() const { return m_line; }

    // One device pixel under the bottom edge, 10 points in from each side; empty in the classic look.
    virtual ui::Rect lineRect() const;
    virtual double titleInset() const { return 0; } // on the leading side, for a left-aligned title
    virtual double maxTitleWidth() const;
    virtual fonts::FontRef titleFont() const { return fonts::caption1Medium(); }
    virtual ui::Color titleColor() const { return face()->header.title; }

    // A section's title (a day's) is a heading between the rows to a screen reader; an untitled header is nothing.
    ui::AccessibilityRole accessibilityRole() const override {
        return m_title && !m_title->empty() ? ui::AccessibilityRole::heading : ui::AccessibilityRole::none;
    }
    std::string accessibilityName() const override { return m_title.value_or(std::string()); }

    void draw(ui::Rect dirtyRect) override;
    void updateAppearance() override;
    void resetForReuse() override;
    void didPin() override { updateAppearance(); }
    void didUnpin() override { updateAppearance(); }
    void faceDidChange() override;
    void viewDidMoveToWindow() override;
    void finishInit() override;

private:
    void animateLineAlpha(double alpha);

    std::optional<std::string> m_title;
    std::shared_ptr<CoreKitView> m_line = CoreKitView::create();
    TextAlignment m_align = TextAlignment::left;
};

} // namespace tarvel::corekit::tables
