#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreButton.h"

namespace tarvel::corekit {

// The full-width row button of the forms: an optional leading image, a left-aligned title with an optional smaller
// second line, and at the right edge nothing, a selection dot or a forward chevron. The button style takes the
// button's font and colours, the cell style the rows' colours and the content-size body font. Thread: main.
class CoreMultiButton final : public CoreButton {
public:
    enum class Decoration { none = 0, checkbox = 1, arrow = 2 };
    enum class Style { button = 0, cell = 1 };

    static std::shared_ptr<CoreMultiButton> create();
    CoreMultiButton() = default;

    Decoration decoration = Decoration::checkbox;
    Style style = Style::button;
    std::optional<std::string> text; // the second line
    fonts::FontRef textFont;
    ui::ImageRef image;
    std::function<ui::ImageRef()> dynamicImage; // wins over image when it gives one

    // One title for every state; it does not redraw by itself.
    void setTitle(std::optional<std::string> title, unsigned state) override;
    const std::optional<std::string>& shownTitle() const { return m_title; }
    ui::Color currentTitleColor() const override;
    // Read as it is drawn: the title, then the second line ("Sign In…", "What is it?, tarvelapp.com"); a button
    // without either keeps the name it was given.
    std::string accessibilityName() const override;
    // The side inset: 20, or inside a form row 10 in a rounded form, 20 in another, 0 without a form.
    double horizontalInset() const;

    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;

private:
    std::optional<std::string> m_title;
};

} // namespace tarvel::corekit
