#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/String.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace tarvel::corekit {

// The toolkit's text label: draws its text itself, on one line centred vertically and truncated, or wrapped over
// as many lines as its height holds. Without a colour of its own it takes its face's title colour, without a font
// the preferred "body" font. After each drawing it knows how wide the drawn text was (currentTextWidth), so its
// owner can place things right after it; textWidth measures the current text now. It redraws whenever its bounds
// change and when a property takes a different value, never for an equal one. Thread: main.
class CoreLabel : public CoreKitView {
public:
    class Unhittable;
    using TextTransform = corekit::TextTransform;

    struct Inset {
        double left = 0, right = 0;
        bool operator==(const Inset&) const = default;
    };

    static std::shared_ptr<CoreLabel> create(ui::Rect frame = {});
    explicit CoreLabel(ui::Rect frame = {});

    Inset inset() const { return m_inset; }
    void setInset(Inset inset);
    const std::optional<std::string>& text() const { return m_text; }
    // Published as static text, named by what it shows, unless a control publishes what it shows (a pop-up's
    // choice): then a screen reader would read it twice.
    ui::AccessibilityRole accessibilityRole() const override {
        return m_readByControl ? ui::AccessibilityRole::none : ui::AccessibilityRole::label;
    }
    void setReadByControl(bool read) {
        m_readByControl = read;
        noteAccessibilityChange();
    }
    std::string accessibilityName() const override { return m_text.value_or(View::accessibilityName()); }
    void setText(std::optional<std::string> text); // no text draws nothing
    const std::optional<ui::Color>& textColor() const { return m_textColor; }
    void setTextColor(std::optional<ui::Color> color);
    const std::shared_ptr<const ui::Font>& font() const { return m_font; }
    void setFont(std::shared_ptr<const ui::Font> font); // fonts compare as objects
    TextTransform textTransform() const { return m_textTransform; }
    void setTextTransform(TextTransform transform);
    String::Truncation truncation() const { return m_truncation; } // of the single line
    void setTruncation(String::Truncation truncation);
    bool isMultiLine() const { return m_multiLine; }
    void setMultiLine(bool multiLine);
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);

    // The width the last drawing used; 0 when it had no text.
    double currentTextWidth() const { return m_currentTextWidth; }
    // Whether the last drawing left text out: an ellipsis, or more lines than the height holds.
    bool cutText() const { return m_cutText; }
    // The transformed text's width on one line, spaces at its ends included; 0 for no text or only white space.
    virtual double textWidth() const;

    std::shared_ptr<const ui::Font> effectiveFont() const; // the font, else the preferred "body" font
    void draw(ui::GraphicsContext& context, ui::Rect dirtyRect) override;
    void faceDidChange() override;

private:
    template <typename T> void update(T& field, T value);

    Inset m_inset;
    bool m_readByControl = false;
    std::optional<std::string> m_text;
    std::optional<ui::Color> m_textColor;
    std::shared_ptr<const ui::Font> m_font;
    TextTransform m_textTransform = TextTransform::none;
    String::Truncation m_truncation = String::Truncation::end;
    bool m_multiLine = false;
    double m_currentTextWidth = 0;
    bool m_cutText = false;
    TextAlignment m_textAlignment = TextAlignment::left;
};

// A label the pointer passes through.
class CoreLabel::Unhittable : public CoreLabel {
public:
    static std::shared_ptr<Unhittable> create(ui::Rect frame = {});
    using CoreLabel::CoreLabel;
    std::shared_ptr<ui::View> hitTest(ui::Point point) override;
};

} // namespace tarvel::corekit
