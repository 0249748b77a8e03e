#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/base/TextAlignment.h"
#include "corekit/base/TextTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::platform {
class UserDefaults;
}

namespace tarvel::ui {
class GraphicsContext;
}

namespace tarvel::corekit {

inline constexpr std::string_view kArticleTitleWeightKey = "article.title.weight";
inline constexpr std::string_view kArticleTitleAlignmentKey = "article.title.alignment";
inline constexpr std::string_view kArticleTitleUppercasedKey = "article.title.uppercased";

enum class LineBreakMode { wordWrapping, charWrapping, clipping, truncatingHead, truncatingTail, truncatingMiddle };

// Plain text with the attributes it is drawn with; the paragraph style only when it says more than "left".
struct AttributedString {
    struct ParagraphStyle {
        TextAlignment alignment = TextAlignment::left;
        std::optional<LineBreakMode> lineBreakMode;
        bool operator==(const ParagraphStyle&) const = default;
    };
    std::string string;
    std::shared_ptr<const ui::Font> font;
    std::optional<ui::Color> color;
    std::optional<ParagraphStyle> paragraphStyle;
};

// The text operations of the toolkit's self-drawing views (rows, headers, bar titles, labels, controls): wrapping
// to a width, stopping at the lines a rectangle holds, ending the last one with "…", flushing lines left, centred or
// right, measuring heights and proposing layout sizes. Text is always set as plain text, never as markup.
// Drawing goes into the current graphics context (flipped, as every toolkit context is) on main; measuring keeps no
// state and runs on any thread.
struct String final {
    using Transform = TextTransform;
    using Truncation = ui::TextLayout::Truncation;

    // How article titles are set, kept in the three "article.title." settings.
    struct Traits {
        double weight = ui::FontWeight::bold;
        TextAlignment alignment = TextAlignment::left;
        Transform transform = Transform::none;
        bool operator==(const Traits&) const = default;

        // An unset weight reads bold, an unknown alignment left, "uppercased" true uppercase and false none.
        static Traits stored(const platform::UserDefaults& defaults);
        void store(platform::UserDefaults& defaults) const; // any transform but uppercase stores false
    };

    String() = delete;

    static AttributedString attributedString(std::string_view text, std::shared_ptr<const ui::Font> font,
                                             std::optional<ui::Color> color = std::nullopt,
                                             TextAlignment alignment = TextAlignment::left,
                                             std::optional<LineBreakMode> lineBreakMode = std::nullopt);
    static std::unique_ptr<ui::TextLayout> typesetter(std::string_view text, const ui::Font& font);

    // The height of the lines the text wraps into at the width: 0 for no text.
    static double height(std::string_view text, const ui::Font& font, double width,
                         std::optional<double> lineHeightMultiple = std::nullopt);

    // Draws the lines that fit the rectangle (at most maxLines), the last one truncated when text remains, unless it
    // ends at a line feed. Answers the rectangle used: the given one's width with the height of the lines drawn;
    // a single centred or right-aligned line narrows it to the line. Without a current context nothing is drawn and
    // the height is 0.
    static ui::Rect draw(std::string_view text, ui::Rect rect, const ui::Font& font,
                         std::optional<ui::Color> color = std::nullopt,
                         std::optional<std::size_t> maxLines = std::nullopt,
                         std::optional<double> lineHeightMultiple = std::nullopt,
                         TextAlignment alignment = TextAlignment::left, Truncation truncation = Truncation::end);
    // The text laid out in the first font, its first line drawn in the first font and colour and the others in the
    // second; the rectangle is never narrowed.
    static ui::Rect draw(std::string_view text, ui::Rect rect, const ui::Font& firstFont, const ui::Color& firstColor,
                         const ui::Font& font, const ui::Color& color, TextAlignment alignment = TextAlignment::left);

    // How candidateSizes finds the lines at a width: broken from the first layout's advances wherever that gives
    // Pango's own breaks, else laid out again; or laid out again at every width (the benchmarks' baseline).
    enum class LineBreaking { fromFirstLayout, layoutAtEachWidth };
    // Shapes a short text can take, from few wide lines to many narrow ones: whole-point widths with the lines'
    // height plus the padding, the widest first and width 150 last.
    static std::vector<ui::Size> candidateSizes(std::string_view text, const ui::Font& font, double padding,
                                                LineBreaking breaking = LineBreaking::fromFirstLayout);

    // Right for a text whose first strong character reads right to left, else left.
    static TextAlignment languageDirection(std::string_view text);

    // The pictures of the title-style picker, drawn in black into a 32 × 24 context.
    static void drawLeftAlignmentIcon(ui::GraphicsContext& context);
    static void drawCenterAlignmentIcon(ui::GraphicsContext& context);
    // The text in the 15-point system font of the weight, centred on one line.
    static void drawTraitIcon(ui::GraphicsContext& context, std::string_view text, double weight);
    // 32 × 24 points at the current backing scale.
    static ui::ImageRef traitIcon(std::string_view text, double weight);
    static ui::ImageRef boldTraitIcon();      // "B", black weight
    static ui::ImageRef plainTraitIcon();     // "Abc", medium
    static ui::ImageRef uppercaseTraitIcon(); // "ABC", medium
};

} // namespace tarvel::corekit
