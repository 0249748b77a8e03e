#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace tarvel::test {

// A widget (a popup, a popover) rendered once by its own native's renderer into a PNG at the path, its pixels kept
// for probes at points in the widget's coordinates.
struct WidgetPicture {
    int width = 0, height = 0;
    std::vector<guchar> pixels; // R8G8B8A8 premultiplied

    // The luminance of the stored components: transparent points read dark.
    double luminance(double x, double y) const;
    // The luminance over white, as a popup is seen on a light window.
    double luminanceOverWhite(double x, double y) const;
};

// Without pixels when the widget drew nothing.
WidgetPicture renderWidget(GtkWidget* widget, const std::string& path);
// A picture a program wrote; without pixels when the file cannot be read as an image.
WidgetPicture loadPicture(const std::string& path);

// The first widget of the tree, depth first from the root itself, that matches; none when none does.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);
// The widget's bounds in the ancestor's coordinates; fails the test when they cannot be computed.
graphene_rect_t boundsIn(GtkWidget* widget, GtkWidget* ancestor);

} // namespace tarvel::test
