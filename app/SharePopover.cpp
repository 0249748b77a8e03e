/*
 * Builds the share popover and carries the user's choice from a clicked row to the caller's
 * callback. present() hangs a Shown record on the popover widget; a row's click handler writes its
 * service into that record and pops the popover down, and the closed handler reads it back from an
 * idle callback. The choice thus runs after the widget is detached, and closing without a click
 * leaves the pick null, so nothing runs. The widgets own the memory: the record goes with the
 * popover, each Row with its button's signal connection.
 */
#include "app/SharePopover.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::app {
namespace {

constexpr int kIconSize = 21;

using Chosen = std::function<void(const std::shared_ptr<SharingService>&)>;

// What a shown popover holds on to until it has closed.
struct Shown final {
    Chosen chosen;
    std::shared_ptr<SharingService> picked;
    std::vector<std::shared_ptr<SharingService>> services;
};

// Click data for one button. `shown` and `popover` are borrowed: the button sits inside that
// popover, which owns the record, so both are valid whenever a click arrives.
struct Row final {
    Shown* shown;
    std::shared_ptr<SharingService> service;
    GtkWidget* popover;
};

// A template image drawn as a mask in the widget's own text colour, so it follows the theme.
void drawTemplate(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
    const auto* image = static_cast<const ui::Image*>(data);
    if (!image || image->isEmpty())
        return;
    GdkRGBA colour;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(area)), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const double scale = image->pixelWidth() / image->size().width;
    // Centring comes first, in widget units; swapping the two calls would shrink the offset as
    // well. The scale then maps image pixels to units: an image 42 pixels wide with a size of 21
    // has scale 2, so its surface is drawn at half size and covers 21 units.
    cairo_translate(cr, (width - image->size().width) / 2, (height - image->size().height) / 2);
    cairo_scale(cr, 1 / scale, 1 / scale);
    gdk_cairo_set_source_rgba(cr, &colour);
    cairo_mask_surface(cr, image->surface(), 0, 0);
}

GtkWidget* iconOf(const SharingService& service) {
    if (service.applicationId()) {
        GDesktopAppInfo* info = g_desktop_app_info_new(service.applicationId()->c_str());
        GIcon* icon = info ? g_app_info_get_icon(G_APP_INFO(info)) : nullptr;
        // A missing desktop entry, or one without an icon, falls back to the themed browser icon.
        // The icon belongs to `info`, so `info` is released only after the image has been made
        // from it.
        GtkWidget* image = icon ? gtk_image_new_from_gicon(icon) : gtk_image_new_from_icon_name("web-browser");
        gtk_image_set_pixel_size(GTK_IMAGE(image), kIconSize);
        if (info)
            g_object_unref(info);
        return image;
    }
    // A picture beside the service's name: nothing to a screen reader, which would read out its type.
    GtkWidget* area =
        GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_set_size_request(area, kIconSize, kIconSize);
    // The service outlives the widget: the popover's record holds it until the popover is gone.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawTemplate, const_cast<ui::Image*>(service.image().get()),
                                   nullptr);
    return area;
}

// Gives the bare host, such as example.org without scheme or path. Text that does not parse, or a
// URI with no host, comes back unchanged.
std::string hostOf(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return address;
    const char* host = g_uri_get_host(uri);
    // Copied here because `host` points into `uri`, which is released next.
    std::string result = host && *host ? host : address;
    g_uri_unref(uri);
    return result;
}

GtkWidget* label(const std::string& text, const char* cssClass) {
    // Titles come from feeds: set as plain text, never as markup.
    GtkWidget* widget = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(widget), 0);
    gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
    // Caps the natural width, so a long title ends in an ellipsis instead of widening the popover.
    gtk_label_set_max_width_chars(GTK_LABEL(widget), 36);
    if (cssClass)
        gtk_widget_add_css_class(widget, cssClass);
    return widget;
}

void onRowClicked(GtkButton*, gpointer data) {
    auto* row = static_cast<Row*>(data);
    // Stored before the popdown, since closing is what leads onClosed to look at it.
    row->shown->picked = row->service;
    gtk_popover_popdown(GTK_POPOVER(row->popover));
}

void onClosed(GtkPopover* popover, gpointer) {
    // The entry runs once the popover is gone, so what it opens (a dialog, a browser) takes the focus cleanly.
    g_idle_add_once(
        [](gpointer p) {
            auto* popup = static_cast<GtkWidget*>(p);
            auto* record = static_cast<Shown*>(g_object_get_data(G_OBJECT(popup), "tarvel-share"));
            // Both are moved out before the unparent and unref, which can destroy the popover and
            // the record with it; `record` must not be used after that. The reference taken when
            // this callback was queued keeps the popover alive until here.
            auto chosen = record ? std::move(record->chosen) : Chosen{};
            auto picked = record ? std::move(record->picked) : nullptr;
            gtk_widget_unparent(popup);
            g_object_unref(popup);
            if (chosen && picked)
                chosen(picked);
        },
        g_object_ref(popover));
}

} // namespace

GtkWidget* SharePopoverPresenter::present(const SharingPicker::Popover& popover, Chosen chosen) {
    auto view = popover.view.lock();
    auto window = view ? view->window() : nullptr;
    auto* windowHost = window ? ui::WindowHost::find(*window) : nullptr;
    // With no view, window or host to attach to, `chosen` is dropped without being called.
    if (!windowHost)
        return nullptr;
    GtkWidget* host = windowHost->host().widget();

    GtkWidget* popup = gtk_popover_new();
    gtk_widget_add_css_class(popup, "tarvel-share");
    auto* shown = new Shown{std::move(chosen), nullptr, popover.services};
    g_object_set_data_full(G_OBJECT(popup), "tarvel-share", shown,
                           [](gpointer data) { delete static_cast<Shown*>(data); });

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(box, 260, -1);
    if (popover.title || popover.address) {
        GtkWidget* header = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_margin_start(header, 10);
        gtk_widget_set_margin_end(header, 10);
        gtk_widget_set_margin_top(header, 6);
        gtk_widget_set_margin_bottom(header, 8);
        if (popover.title && !popover.title->empty())
            gtk_box_append(GTK_BOX(header), label(*popover.title, "heading"));
        if (popover.address)
            gtk_box_append(GTK_BOX(header), label(hostOf(*popover.address), "dim-label"));
        gtk_box_append(GTK_BOX(box), header);
        GtkWidget* line = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        gtk_widget_set_margin_bottom(line, 4);
        gtk_box_append(GTK_BOX(box), line);
    }
    for (const auto& service : popover.services) {
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
        gtk_box_append(GTK_BOX(content), iconOf(*service));
        gtk_box_append(GTK_BOX(content), label(service->title(), nullptr));
        GtkWidget* button = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(button), content);
        gtk_button_set_has_frame(GTK_BUTTON(button), false);
        gtk_widget_set_name(button, service->identifier().c_str());
        auto* row = new Row{shown, service, popup};
        g_signal_connect_data(
            button, "clicked", G_CALLBACK(onRowClicked), row,
            [](gpointer data, GClosure*) { delete static_cast<Row*>(data); }, GConnectFlags(0));
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popup), box);
    // The popover is attached by hand rather than through a container, so the unparent in onClosed
    // has to match this call.
    gtk_widget_set_parent(popup, host);
    gtk_popover_set_position(GTK_POPOVER(popup), GTK_POS_BOTTOM);

    // The anchor in window coordinates (y up), turned into the host's y-down space.
    const ui::Rect inWindow = view->convertRectToView(popover.anchor, nullptr);
    // With y pointing up, the top edge is maxY, so it is subtracted from the window's height: in a
    // window 800 high, a maxY of 700 gives y = 100. Sizes are raised to at least 1, because an
    // anchor thinner than one unit truncates to 0.
    const GdkRectangle at{static_cast<int>(inWindow.minX()), static_cast<int>(window->size().height - inWindow.maxY()),
                          std::max(1, static_cast<int>(inWindow.width())),
                          std::max(1, static_cast<int>(inWindow.height()))};
    gtk_popover_set_pointing_to(GTK_POPOVER(popup), &at);
    g_signal_connect(popup, "closed", G_CALLBACK(onClosed), nullptr);
    gtk_popover_popup(GTK_POPOVER(popup));
    return popup;
}

void SharePopoverPresenter::showPopover(SharingPicker::Popover popover, Chosen chosen) {
    present(popover, std::move(chosen));
}

} // namespace tarvel::app
