#include "web/ImageViewerGeometry.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/ImageDrawing.h"

namespace tarvel::web::imageviewer {

ui::Size panelSize(ui::Size naturalSize, ui::Rect visibleFrame) {
    const ui::Size v{std::max(0.0, visibleFrame.width() - 2 * kVisibleFrameInset),
                     std::max(0.0, visibleFrame.height() - 2 * kVisibleFrameInset)};
    if (naturalSize.width > v.width || naturalSize.height > v.height)
        return corekit::aspectFitRect(naturalSize, ui::Rect({0, 0}, v)).size;
    return naturalSize;
}

TitlebarAlphas titlebarAlphas(double width, double sizeLabelWidth) {
    if (width < kTitlebarMinimumWidth)
        return {};
    const double n = sizeLabelWidth + kTitlebarMinimumWidth;
    TitlebarAlphas alphas;
    alphas.placesLabels = n <= width;
    double alpha = 1;
    if (width < n + kTitlebarFadeWidth)
        alpha = std::max(0.0, 1 - (n + kTitlebarFadeWidth - width) / kTitlebarFadeWidth);
    alphas.sizeLabel = alphas.urlLabel = alphas.shareButton = alpha;
    return alphas;
}

std::optional<ui::Rect> dismissTarget(ui::Rect sourceRect, ui::Rect visibleSourceRect, ui::Rect content) {
    const ui::Rect visible = visibleSourceRect.intersection(sourceRect);
    if (visible.isEmpty())
        return std::nullopt;
    const ui::Rect target = visible.intersection(content);
    if (target.isEmpty())
        return std::nullopt;
    return target;
}

ui::Rect shrunkFrame(ui::Rect frame) {
    return frame.insetBy(kShrinkInset * frame.width(), kShrinkInset * frame.height());
}

ui::Rect settledFrame(ui::Rect frame, ui::Size aspect, ui::Rect visible, ui::Point location, double zx, double zy) {
    double w = frame.width();
    double h = frame.height();
    if (visible.width() < w) {
        w = visible.width();
        h = w * aspect.height / aspect.width;
    }
    if (visible.height() < h) {
        h = visible.height();
        w = h * aspect.width / aspect.height;
    }
    double x = location.x - zx * w;
    double y = location.y - zy * h;
    if (x < visible.minX())
        x = visible.minX();
    else if (x + w > visible.maxX())
        x = visible.maxX() - w;
    if (y < visible.minY())
        y = visible.minY();
    else if (y + h > visible.maxY())
        y = visible.maxY() - h;
    return {x, y, w, h};
}

ui::Rect zoomedFrame(ui::Rect current, ui::Size aspect, ui::Rect visible, ui::Rect userFrame) {
    const ui::Rect largest = corekit::aspectFitRect(aspect, ui::Rect({visible.minX(), visible.minY()}, visible.size));
    if (current.size == largest.size && !userFrame.isEmpty())
        return userFrame;
    return largest;
}

ui::Rect smartZoomFrame(ui::Rect zoomed, ui::Rect visible) {
    if (zoomed.width() != visible.width() && zoomed.height() != visible.height())
        return zoomed;
    const double x = visible.minX() + std::floor((visible.width() - zoomed.width()) / 2);
    const double y = std::max(visible.minY(),
                              visible.minY() + std::floor((visible.height() - zoomed.height()) * (1 - kGoldenSection)));
    return {x, y, zoomed.width(), zoomed.height()};
}

ui::Rect imageFrame(ui::Rect box, ui::Size viewerSize, ui::Size naturalSize) {
    box.size.width = std::max(box.size.width, viewerSize.width);
    box.size.height = std::max(box.size.height, viewerSize.height);
    if (!(naturalSize.width > 0) || !(naturalSize.height > 0) || !(box.size.width > 0))
        return box;
    ui::Rect frame = box;
    if (naturalSize.height / naturalSize.width < box.size.height / box.size.width) {
        frame.size.width = box.size.height * naturalSize.width / naturalSize.height;
        frame.origin.x += (box.size.width - frame.size.width) / 2;
    } else {
        frame.size.height = box.size.width * naturalSize.height / naturalSize.width;
        frame.origin.y += (box.size.height - frame.size.height) / 2;
    }
    return frame;
}

ui::Rect interpolate(ui::Rect from, ui::Rect to, double p) {
    return {from.origin.x + p * (to.origin.x - from.origin.x), from.origin.y + p * (to.origin.y - from.origin.y),
            from.size.width + p * (to.size.width - from.size.width),
            from.size.height + p * (to.size.height - from.size.height)};
}

ui::Rect animationBox(ui::Rect viewerFrame, ui::Rect fullRect) {
    double x0 = fullRect.origin.x - viewerFrame.origin.x;
    double y0 = fullRect.origin.y - viewerFrame.origin.y;
    if (std::abs(x0) < 1)
        x0 = 0;
    if (std::abs(y0) < 1)
        y0 = 0;
    return {x0, y0, fullRect.size.width, fullRect.size.height};
}

Pinch::Pinch(ui::Rect frame, ui::Point location, double sourceWidth) : m_frame(frame), m_sourceWidth(sourceWidth) {
    // The pinch point as fractions of the frame, so the image grows and shrinks around the fingers.
    m_zx = frame.width() > 0 ? (location.x - frame.origin.x) / frame.width() : 0.5;
    m_zy = frame.height() > 0 ? (location.y - frame.origin.y) / frame.height() : 0.5;
    m_location = location;
}

Pinch::Change Pinch::change(FrameTarget& target, double m, ui::Size aspect) {
    if (m > 0)
        m_zoom += m;
    else
        m_zoom *= 1 + m;
    const double w = m_zoom * m_frame.width();
    const double h = aspect.width > 0 ? w * aspect.height / aspect.width : m_frame.height();
    const ui::Rect remembered = target.frame();
    target.setFrame({m_location.x - m_zx * w, m_location.y - m_zy * h, w, h});
    if (target.frame().size == remembered.size)
        target.setFrame(remembered); // refused: the origin goes back too
    Change change;
    if (m <= 0 && target.frame().width() < kPinchClosingFraction * m_sourceWidth) {
        change.ticked = !m_closes;
        m_closes = true;
    } else {
        m_closes = false;
    }
    return change;
}

ui::Rect Pinch::settled(ui::Rect frame, ui::Size aspect, ui::Rect visible) const {
    return settledFrame(frame, aspect, visible, m_location, m_zx, m_zy);
}

} // namespace tarvel::web::imageviewer
