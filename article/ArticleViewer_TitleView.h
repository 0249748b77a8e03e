#pragma once

#include <memory>
#include <string>

#include "article/ArticleViewer.h"
#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreKitView.h"
#include "platform/ui/Font.h"

namespace tarvel::ui {
class HostedView;
}

namespace tarvel {

// The article's title block, drawn natively above the page inside the viewer's scroll view: an optional date line,
// the title and the source line. The page keeps room for it (the viewer sends its height). Hovering the tap area
// highlights it and shows the article's address in the link bubble; a click opens the link. Texts from the article
// are drawn as plain text. Thread: main.
class ArticleViewer::TitleView final : public corekit::CoreBackgroundView {
public:
    class ContentView;
    enum class State { none, highlighted, selected };
    struct TextInset {
        double horizontal = 20;
        double vertical = 20;
    };
    // A pending hover reset waits this long, so a title that moved away under a still pointer fades out late.
    static constexpr double kResetDelay = 0.65;

    // Made for a viewer (held weakly) and added to its scroll view.
    static std::shared_ptr<TitleView> create(const std::shared_ptr<ArticleViewer>& viewer);

    State state() const { return m_state; }
    void setState(State state);
    const std::shared_ptr<ContentView>& contentView() const { return m_contentView; }
    double paddingTop() const { return m_paddingTop; }
    double paddingBottom() const { return m_paddingBottom; }
    const TextInset& textInset() const { return m_textInset; }
    ui::Rect tapRect() const { return m_tapRect; }
    ui::Rect backgroundRect() const { return m_backgroundRect; }
    bool shouldReset() const { return m_shouldReset; }
    bool isAnimating() const { return m_isAnimating; }
    // The viewer sets it while a page change runs; a change re-applies the frame at y 0.
    void setIsAnimating(bool animating);

    ui::Color dateColor() const;
    ui::Color titleColor() const;
    ui::Color sourceColor() const;
    ui::Color fillColor() const;
    // The record's date in upper case; empty for tweets and in reader mode.
    std::string dateText() const;
    // The title as drawn and measured ("article.title.uppercased" applies).
    std::string titleText() const;
    // The source line as drawn: the viewer's subtitle in upper case.
    std::string sourceText() const;
    bool isEmpty() const;
    ui::Size contentSize() const;
    // Paddings, insets, tap and plate rectangles and the frame for a width; no text gives a zero frame.
    void layout(double width);
    void drawIn(ContentView& view);
    void updateTapTrackingArea();
    void updateAppearance();

    std::shared_ptr<const ui::Font> titleFont() const;
    std::shared_ptr<const ui::Font> dateFont() const;
    std::shared_ptr<const ui::Font> sourceFont() const { return dateFont(); }

    void faceDidChange() override;
    void setFrame(ui::Rect frame) override;
    void setNeedsDisplay();
    void updateTrackingAreas() override;
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void mouseMoved(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    TitleView();
    void stateDidChange(State old);
    void resetState();
    void trackPointer(const ui::Event& event, bool genuine);
    void installPointerArea();
    std::shared_ptr<ArticleViewer> viewer() const { return m_articleViewer.lock(); }

    State m_state = State::none;
    std::weak_ptr<ArticleViewer> m_articleViewer;
    std::shared_ptr<ContentView> m_contentView;
    double m_paddingTop = 0;
    double m_paddingBottom = 0;
    double m_minTextInset = 20;
    TextInset m_textInset;
    bool m_isAnimating = false;
    ui::Rect m_tapRect;
    ui::Rect m_backgroundRect;
    bool m_shouldReset = false;
    std::shared_ptr<ui::TrackingArea> m_tapTrackingArea;
    // Over the tap area in a window, where the page's native widget would otherwise take the pointer.
    std::shared_ptr<ui::HostedView> m_pointerArea;
};

// The block's drawing surface, as large as the block; it draws through the block it sits in.
class ArticleViewer::TitleView::ContentView final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
};

} // namespace tarvel
