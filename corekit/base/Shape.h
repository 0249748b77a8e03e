#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Path.h"

namespace tarvel::ui {
class View;
}

namespace tarvel::corekit {

// Where an image or icon sits across its rectangle.
enum class ImageAlignment { leading = 0, center = 1, trailing = 2 };

// A named vector icon: an immutable path in a square design box, with its fill rule, when a button fills it and
// the width it is stroked at. Copies share the path. The named factories serve each size (and stroke or flag) from
// one process-wide cache; the first shape built for a key is the one every later request gets. Thread: main.
class Shape final {
public:
    enum class FillMode { none, always, selected };
    using FillRule = ui::GraphicsContext::FillRule;

    Shape(std::shared_ptr<const ui::Path> path, FillRule fillRule, double size, FillMode fillMode,
          std::optional<double> stroke);

    const ui::Path& path() const { return *m_path; }
    FillRule fillRule() const { return m_fillRule; }
    double size() const { return m_size; }
    FillMode fillMode() const { return m_fillMode; }
    std::optional<double> stroke() const { return m_stroke; }
    bool operator==(const Shape& other) const;

    static Shape forward(double size);
    static Shape back(double size);
    static Shape navigationForward(double size);
    static Shape navigationBack(double size);
    static Shape next(double size);
    static Shape popup(double size);
    static Shape circle(double size, std::optional<double> stroke = {});
    static Shape star(double size, std::optional<double> stroke = {});
    static Shape list(double size);
    static Shape search(double size, bool flag);
    static Shape archive(double size);
    static Shape videos(double size);
    static Shape images(double size);
    static Shape articles(double size);
    static Shape sync(double size);
    static Shape more(double size);
    static Shape settings(double size);
    static Shape disc(double size); // never cached

    // Builders: a given rect centres the size × size box in it, none puts the box at the origin.
    static ui::Path starPath(std::optional<ui::Rect> rect, double size, double ratio = 0.45);
    static ui::Path tagPath(std::optional<ui::Rect> rect, double size, std::optional<double> lineWidth = {},
                            double ratio = 0.26);
    // The arc's stroke as an outline to fill (Cairo cannot turn a stroke into a path), after the arrow head.
    static ui::Path syncArrowPath(std::optional<ui::Rect> rect, double size, double lineWidth, double ratio = 0.33);
    static ui::Rect dotRect(std::optional<ui::Rect> rect, double size); // snapped to the backing pixels
    static ui::Path dotPath(std::optional<ui::Rect> rect, double size, double lineWidth);
    static ui::Rect discRect(std::optional<ui::Rect> rect, double size);
    static ui::Path boltPath(std::optional<ui::Rect> rect, double size);
    static ui::Path listPath(std::optional<ui::Rect> rect, double size, double ratio = 0.3);
    static ui::Path searchPath(std::optional<ui::Rect> rect, double size, bool flag, double ratio = 0.35);
    static ui::Path archivePath(std::optional<ui::Rect> rect, double size, double ratio = 0.4);
    static ui::Path videosPath(std::optional<ui::Rect> rect, double size, double ratio = 1.0);
    static ui::Path imagesPath(std::optional<ui::Rect> rect, double size, double ratio = 1.0);
    static ui::Path articlesPath(std::optional<ui::Rect> rect, double size, double ratio = 1.0);
    static ui::Path settingsPath(std::optional<ui::Rect> rect, double size, double ratio = 0.33);

    // Into the current context in its fill and stroke colours: centred vertically, leading 3 points from the
    // context's origin whatever rect's x, centred, or trailing. Nothing without a current context.
    void draw(const ui::Rect& rect, ImageAlignment alignment, bool fill) const;
    // As a button's icon within its drawing height, in the given colour or its face's for its state; filled as
    // forced, else by the fill mode. The button is a roles::Control (a roles::Button for its drawing height).
    void draw(const ui::View& button, ImageAlignment alignment, std::optional<bool> fill = {},
              std::optional<ui::Color> color = {}) const;

private:
    std::shared_ptr<const ui::Path> m_path;
    FillRule m_fillRule;
    double m_size;
    FillMode m_fillMode;
    std::optional<double> m_stroke;
};

} // namespace tarvel::corekit
