#pragma once

#include <optional>

#include "platform/ui/Geometry.h"

namespace tarvel::web::imageviewer {

// The image viewer's placement rules, apart from any window so they can be checked without a display. All
// rectangles are in the main window's flipped content coordinates (y down): the viewer is a layer over the window,
// and the window's content area stands for the screen's visible frame.

constexpr double kVisibleFrameInset = 50;
constexpr double kTitlebarHeight = 38;
constexpr double kTitlebarMinimumWidth = 104;
constexpr double kTitlebarFadeWidth = 20;
constexpr double kPinchClosingFraction = 0.85;
constexpr double kShrinkInset = 0.191; // on each side: the frame shrinks to 0.618 of its size
constexpr double kGoldenSection = 0.618;

// The viewer's size: the image fitted into the visible frame less 50 on every side when it is larger, else its
// natural size (one pixel to one point).
ui::Size panelSize(ui::Size naturalSize, ui::Rect visibleFrame);

// The fades of the title bar's controls at a width, given the size label's text width. `placesLabels` says whether
// the labels get their frames laid out again (the size label and its margins fit).
struct TitlebarAlphas {
    double sizeLabel = 0;
    double urlLabel = 0;
    double shareButton = 0;
    bool placesLabels = false;

    bool operator==(const TitlebarAlphas&) const = default;
};
TitlebarAlphas titlebarAlphas(double width, double sizeLabelWidth);

// The frame a closing viewer flies into: the visible part of the source, inside the window's content. None when the
// source lies out of sight, and the viewer shrinks and fades in place instead.
std::optional<ui::Rect> dismissTarget(ui::Rect sourceRect, ui::Rect visibleSourceRect, ui::Rect content);

// A frame shrunk to 0.618 of its size around its centre.
ui::Rect shrunkFrame(ui::Rect frame);

// The frame a pinch settles into when the fingers lift: no larger than the visible frame at the aspect ratio, with
// the pinch point kept at the same fractions of the frame, pushed back inside the visible frame.
ui::Rect settledFrame(ui::Rect frame, ui::Size aspect, ui::Rect visible, ui::Point location, double zx, double zy);

// Smart zoom: a frame filling the visible frame (at the aspect ratio) is centred across and set at the golden section
// down (flipped: the larger share of the free space lies below); another frame stays where it is.
ui::Rect smartZoomFrame(ui::Rect zoomed, ui::Rect visible);

// The largest frame of the aspect ratio inside the visible frame, and the toggle between it and the user's frame.
ui::Rect zoomedFrame(ui::Rect current, ui::Size aspect, ui::Rect visible, ui::Rect userFrame);

// The image's frame inside the viewer: the box covered at the image's aspect ratio, centred (aspect fill). The box is
// never smaller than the viewer, so the image stays put while the viewer shows only its visible part.
ui::Rect imageFrame(ui::Rect box, ui::Size viewerSize, ui::Size naturalSize);

// Interpolates the full image rectangle during the open and close animations, and the image view's box in the
// viewer's coordinates (flipped: its top is the distance from the viewer's top down to the image's top).
ui::Rect interpolate(ui::Rect from, ui::Rect to, double progress);
ui::Rect animationBox(ui::Rect viewerFrame, ui::Rect fullRect);

// Something whose frame a pinch sets; it may refuse a size (a minimum size), and reads back what it took.
class FrameTarget {
public:
    virtual ~FrameTarget() = default;
    virtual ui::Rect frame() const = 0;
    virtual void setFrame(ui::Rect frame) = 0;
};

// One pinch on the viewer: its frame follows the accumulated factor around the pinch point; shrinking it below 0.85
// of the source width arms closing (one tick at the arming), growing it disarms, and the end either closes or settles.
class Pinch {
public:
    struct Change {
        bool ticked = false; // armed by this step
    };
    enum class Ending { close, settle };

    Pinch(ui::Rect frame, ui::Point location, double sourceWidth);

    Change change(FrameTarget& target, double magnification, ui::Size aspect);
    Ending end() const { return m_closes ? Ending::close : Ending::settle; }
    ui::Rect settled(ui::Rect frame, ui::Size aspect, ui::Rect visible) const;
    bool closes() const { return m_closes; }

private:
    ui::Rect m_frame;
    ui::Point m_location;
    double m_zx = 0;
    double m_zy = 0;
    double m_zoom = 1;
    double m_sourceWidth = 0;
    bool m_closes = false;
};

} // namespace tarvel::web::imageviewer
