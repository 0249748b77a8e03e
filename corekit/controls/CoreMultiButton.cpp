/*
 * Draws a button as a single row: background, picture, a title with an optional second line, and a
 * checkbox or an arrow at the right. draw() carries one rectangle, `content`, through these steps:
 * it starts as the bounds less the inset, loses the picture's width on the left and the
 * decoration's room on the right, and what remains holds the text. The decoration is then placed
 * from that rectangle's right edge, so a change to the inset or the room moves text and decoration
 * together.
 */
#include "corekit/controls/CoreMultiButton.h"

#include <cmath>

#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/Shape.h"
#include "corekit/base/String.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::corekit {

namespace {

constexpr double kDecorationRoom = 16;
constexpr double kImageGap = 10;
constexpr double kCheckboxBox = 32;
constexpr double kDotSquare = 14.4;
constexpr double kDotInset = 1.5;

} // namespace

std::shared_ptr<CoreMultiButton> CoreMultiButton::create() {
    return std::make_shared<CoreMultiButton>();
}

// One title serves all states: the state is ignored, and each call replaces the title set before.
void CoreMultiButton::setTitle(std::optional<std::string> title, unsigned /*state*/) {
    m_title = std::move(title);
}

std::string CoreMultiButton::accessibilityName() const {
    // The title lives here, not in the states' titles the base class names a button by.
    std::string name = m_title.value_or("");
    // A title "Sound" with the text "Off" gives "Sound, Off"; without a title the text stands
    // alone, with no comma.
    if (text && !text->empty())
        name += (name.empty() ? "" : ", ") + *text;
    return name.empty() ? CoreButton::accessibilityName() : name;
}

ui::Color CoreMultiButton::currentTitleColor() const {
    if (style == Style::cell)
        return face()->cell.title.normal;
    return CoreButton::currentTitleColor();
}

// Gives 20 outside a form cell, also without a superview. Inside one it is 0 until a form encloses
// the cell, then 10 for a rounded form and 20 for others.
double CoreMultiButton::horizontalInset() const {
    const auto parent = superview();
    if (!std::dynamic_pointer_cast<roles::FormCell>(parent))
        return 20;
    const auto form = enclosingFormView(*parent);
    if (!form)
        return 0;
    return form->usesRoundedStyle() ? 10 : 20;
}

void CoreMultiButton::draw(ui::GraphicsContext& context, ui::Rect dirtyRect) {
    if (const auto background = currentBackgroundColor()) {
        context.save();
        context.setFillColor(*background);
        context.fillRect(dirtyRect);
        context.restore();
    }
    const auto currentFace = face();
    // The cell style has a fixed font; other styles use the button's own and fall back to the cell
    // title font when it is null.
    const fonts::FontRef titleFont = style == Style::cell      ? fonts::preferredFont("body")
                                     : CoreButton::titleFont() ? CoreButton::titleFont()
                                                               : fonts::cellTitle();
    const fonts::FontRef secondFont = textFont ? textFont : fonts::caption1Regular();
    const ui::Color titleColour = style == Style::cell ? currentFace->cell.title.normal : currentTitleColor();
    const ui::Color stateColour = currentFace->buttonColor(*this);
    // The second line follows the state through its alpha: a state colour at 0.5 gives 0.85 × 0.5
    // = 0.425.
    const ui::Color textColour = titleColour.withAlpha(0.85 * stateColour.rgba().alpha);

    const double inset = horizontalInset();
    const ui::Rect area = bounds();
    // For a width of 300 and an inset of 20, content runs from 20 to 280. A picture 24 wide moves
    // its start to 54, and the decoration's room moves its end to 264.
    ui::Rect content(area.minX() + inset, area.minY(), area.width() - 2 * inset, area.height());
    // The callback is asked on every draw and wins over the fixed picture, which is used when
    // there is no callback or it returns null.
    ui::ImageRef shown = dynamicImage ? dynamicImage() : nullptr;
    if (!shown)
        shown = image;
    if (shown) {
        const ui::Size size = shown->size();
        const double y = std::floor(content.minY() + std::floor((content.height() - size.height) / 2));
        drawImage(*shown, ui::Rect(content.minX(), y, size.width, size.height), ImageAlignment::leading,
                  ImageAlignment::leading);
        content.origin.x += size.width + kImageGap;
        content.size.width -= size.width + kImageGap;
    }
    // Taken even with no decoration, so the text has the same width in every case.
    content.size.width -= kDecorationRoom;

    if (m_title) {
        if (text) {
            const double titleHeight = std::ceil(titleFont->ascender() + titleFont->descender());
            const double textHeight = std::ceil(secondFont->ascender() + secondFont->descender());
            // The block covers both lines: the title takes its rounded-up font height, and the
            // text starts right below it.
            const ui::Rect block = stackedTextRect({titleFont, secondFont}, std::nullopt, content);
            const ui::Rect titleRect(block.minX(), block.minY(), block.width(), titleHeight);
            String::draw(*m_title, titleRect, *titleFont, titleColour, 1);
            String::draw(*text, ui::Rect(block.minX(), titleRect.maxY(), block.width(), textHeight), *secondFont,
                         textColour, 1);
        } else {
            String::draw(*m_title, stackedTextRect({titleFont}, std::nullopt, content), *titleFont, titleColour, 1);
        }
    }

    switch (decoration) {
    case Decoration::none:
        break;
    case Decoration::checkbox: {
        // A selected but disabled checkbox keeps the state colour rather than the accent.
        const ui::Color colour = isSelected() && isEnabled() ? accentColor() : stateColour;
        double x = content.maxX();
        if (std::dynamic_pointer_cast<roles::FormCell>(superview()))
            x -= 20 - inset; // 36 from the right edge in every case
        const ui::Rect box(x, std::floor((area.height() - kCheckboxBox) / 2), kCheckboxBox, kCheckboxBox);
        // The square starts at floor((32 − 14.4) / 2) = 8 within the box, and the dot inside it is
        // 14.4 − 3 = 11.4 across.
        const ui::Rect square(box.minX() + std::floor((kCheckboxBox - kDotSquare) / 2),
                              box.minY() + std::floor((kCheckboxBox - kDotSquare) / 2), kDotSquare, kDotSquare);
        ui::Path dot;
        dot.addEllipse(ui::Rect(square.minX() + kDotInset, square.minY() + kDotInset, kDotSquare - 2 * kDotInset,
                                kDotSquare - 2 * kDotInset));
        context.save();
        // An unselected dot is still drawn, only faintly; the save and restore around it keep this
        // alpha from later drawing.
        if (!isSelected())
            context.setAlpha(0.1);
        context.setFillColor(colour);
        context.fillPath(dot);
        context.restore();
        break;
    }
    case Decoration::arrow: {
        // The offset of 6 and the width of 10 fill the decoration's room of 16, so the box ends
        // exactly at the inset.
        const ui::Rect box(content.maxX() + 6, std::floor((area.height() - kCheckboxBox) / 2), 10, kCheckboxBox);
        const ui::Color colour = currentFace->cell.button.normal.disabled;
        context.save();
        context.setFillColor(colour);
        context.setStrokeColor(colour);
        Shape::forward(24).draw(box, ImageAlignment::center, false);
        context.restore();
        break;
    }
    }
}

} // namespace tarvel::corekit
