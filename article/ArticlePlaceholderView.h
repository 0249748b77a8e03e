#pragma once

#include <memory>
#include <string>

#include "corekit/base/CoreKitView.h"

namespace tarvel {

// The reading pane's headings while no article page exists: the current stream's or account's title over its
// count line, drawn natively where the page would draw them, so the pane needs no web process until an article is
// shown. Texts are drawn as plain text. Thread: main.
class ArticlePlaceholderView final : public corekit::CoreKitView {
public:
    static std::shared_ptr<ArticlePlaceholderView> create(ui::Rect frame);
    using CoreKitView::CoreKitView;

    const std::string& title() const { return m_title; }
    const std::string& subtitle() const { return m_subtitle; }
    void setTexts(std::string title, std::string subtitle);

    // The rectangle of the headings for the view's width: the page's text column, where the page has them.
    ui::Rect textRect() const;
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void faceDidChange() override;
    std::string accessibilityName() const override;
    // Tab still stops at the pane while no page exists to take the keys; the page does once it is shown.
    bool acceptsFirstResponder() const override { return true; }

private:
    std::string m_title;
    std::string m_subtitle;
};

} // namespace tarvel
