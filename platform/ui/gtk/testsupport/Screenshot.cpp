#include "platform/ui/gtk/testsupport/Screenshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkHandles.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::test {

Screenshot Screenshot::take(const ui::Window& window, const std::string& name) {
    Screenshot shot;
    shot.m_path = name + ".png";
    if (auto* host = ui::WindowHost::find(window))
        shot.m_scale = host->host().scaleFactor();
    auto rendered = ui::renderToPng(window, shot.m_path);
    if (!rendered) {
        shot.m_error = rendered.error().detail;
        return shot;
    }
    shot.read();
    return shot;
}

Screenshot Screenshot::take(GtkWidget* toplevel, const std::string& name) {
    Screenshot shot;
    shot.m_path = name + ".png";
    GtkNative* native = toplevel ? gtk_widget_get_native(toplevel) : nullptr;
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    const int width = toplevel ? gtk_widget_get_width(toplevel) : 0,
              height = toplevel ? gtk_widget_get_height(toplevel) : 0;
    if (!renderer || width <= 0 || height <= 0) {
        shot.m_error = "the toplevel is not shown";
        return shot;
    }
    shot.m_scale = gtk_widget_get_scale_factor(toplevel);
    ui::GObjectRef<GdkPaintable> paintable(gtk_widget_paintable_new(toplevel));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    if (shot.m_scale != 1)
        gtk_snapshot_scale(snapshot, static_cast<float>(shot.m_scale), static_cast<float>(shot.m_scale));
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    ui::RenderNodeRef node(gtk_snapshot_free_to_node(snapshot));
    if (!node) {
        shot.m_error = "the toplevel draws nothing";
        return shot;
    }
    const graphene_rect_t viewport =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width * shot.m_scale), static_cast<float>(height * shot.m_scale));
    ui::GObjectRef<GdkTexture> texture(gsk_renderer_render_texture(renderer, node.get(), &viewport));
    if (!texture || !gdk_texture_save_to_png(texture.get(), shot.m_path.c_str())) {
        shot.m_error = "the picture could not be saved";
        return shot;
    }
    shot.read();
    return shot;
}

void Screenshot::read() {
    Screenshot& shot = *this;
    GError* error = nullptr;
    ui::GObjectRef<GdkTexture> texture(gdk_texture_new_from_filename(shot.m_path.c_str(), &error));
    if (!texture) {
        shot.m_error = error ? error->message : "unreadable";
        g_clear_error(&error);
        return;
    }
    shot.m_width = gdk_texture_get_width(texture.get());
    shot.m_height = gdk_texture_get_height(texture.get());
    // GTK 4.8 downloads in the default format only: native-endian premultiplied ARGB, which becomes RGBA here.
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(shot.m_width) * shot.m_height);
    gdk_texture_download(texture.get(), reinterpret_cast<guchar*>(argb.data()), static_cast<gsize>(shot.m_width) * 4);
    shot.m_pixels.resize(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const std::uint32_t p = argb[i];
        const unsigned a = p >> 24;
        auto channel = [&](unsigned shift) {
            const unsigned v = (p >> shift) & 0xff;
            return static_cast<unsigned char>(a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a));
        };
        shot.m_pixels[i * 4] = channel(16);
        shot.m_pixels[i * 4 + 1] = channel(8);
        shot.m_pixels[i * 4 + 2] = channel(0);
        shot.m_pixels[i * 4 + 3] = static_cast<unsigned char>(a);
    }
}

std::optional<ui::Color::RGBA> Screenshot::at(double x, double y) const {
    const int px = static_cast<int>(std::floor(x * m_scale)), py = static_cast<int>(std::floor(y * m_scale));
    if (px < 0 || py < 0 || px >= m_width || py >= m_height)
        return std::nullopt;
    const unsigned char* p = &m_pixels[(static_cast<std::size_t>(py) * m_width + px) * 4];
    return ui::Color::RGBA{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

testing::AssertionResult Screenshot::shows(std::string_view what, double x, double y, const ui::Color& expected,
                                           double tolerance) const {
    const auto seen = at(x, y);
    char text[160];
    if (!seen) {
        std::snprintf(text, sizeof text, "(%g, %g) is outside the %d x %d picture", x, y, m_width, m_height);
        return testing::AssertionFailure() << what << ": " << text << " " << m_error;
    }
    const auto want = expected.rgba();
    const bool close = std::abs(seen->red - want.red) <= tolerance && std::abs(seen->green - want.green) <= tolerance &&
                       std::abs(seen->blue - want.blue) <= tolerance && std::abs(seen->alpha - want.alpha) <= tolerance;
    std::snprintf(text, sizeof text, "at (%g, %g) %s is (%.3f %.3f %.3f %.3f), expected (%.3f %.3f %.3f %.3f) in %s", x,
                  y, close ? "" : "not", seen->red, seen->green, seen->blue, seen->alpha, want.red, want.green,
                  want.blue, want.alpha, m_path.c_str());
    return (close ? testing::AssertionSuccess() : testing::AssertionFailure()) << what << ": " << text;
}

int Screenshot::pointsShowing(ui::Rect rect, const ui::Color& colour, double tolerance) const {
    const auto want = colour.rgba();
    int count = 0;
    for (double y = rect.minY(); y < rect.maxY(); ++y)
        for (double x = rect.minX(); x < rect.maxX(); ++x)
            if (const auto got = at(x, y); got && std::abs(got->red - want.red) < tolerance &&
                                           std::abs(got->green - want.green) < tolerance &&
                                           std::abs(got->blue - want.blue) < tolerance)
                ++count;
    return count;
}

void waitForFrames(GtkWidget* widget, int frames) {
    int painted = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    ASSERT_NE(clock, nullptr);
    const gulong id =
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    for (int i = 0; i < frames; ++i) {
        gtk_widget_queue_draw(widget);
        const int target = i + 1;
        const bool came = runMainUntil([&] { return painted >= target; });
        if (!came)
            g_signal_handler_disconnect(clock, id);
        ASSERT_TRUE(came) << "frame " << target << " was not painted";
    }
    g_signal_handler_disconnect(clock, id);
}

void showAtWindowSize(ui::WindowHost& host) {
    host.show();
    GtkWidget* widget = host.host().widget();
    const ui::Rect frame = host.window()->frame();
    const int width = static_cast<int>(frame.width()), height = static_cast<int>(frame.height());
    ASSERT_TRUE(runMainUntil([&] {
        return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) == width &&
               gtk_widget_get_height(widget) == height;
    })) << "the host was not shown at "
        << width << " × " << height;
    waitForFrames(widget);
}

ui::Color over(const ui::Color& top, const ui::Color& below) {
    const auto t = top.rgba(), b = below.rgba();
    auto mix = [&t](double upper, double lower) { return upper * t.alpha + lower * (1 - t.alpha); };
    return ui::Color::sRGB(mix(t.red, b.red), mix(t.green, b.green), mix(t.blue, b.blue));
}

ui::Rect inPicture(const ui::View& view, ui::Rect rect, const ui::Window& window) {
    const ui::Rect r = view.convertRectToView(rect, nullptr);
    return ui::Rect(r.minX(), window.contentView()->bounds().height() - r.maxY(), r.width(), r.height());
}

ui::Color colourAt(const Screenshot& shot, double x, double y) {
    const auto rgba = shot.at(x, y);
    return rgba ? ui::Color::sRGB(rgba->red, rgba->green, rgba->blue) : ui::Color::clear();
}

testing::AssertionResult inkIn(const Screenshot& shot, std::string_view what, ui::Rect area, const ui::Color& ink,
                               double tolerance) {
    if (shot.pointsShowing(area, ink, tolerance) > 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no ink of " << what << " in " << area.minX() << ", " << area.minY() << ", "
                                       << area.width() << " x " << area.height();
}

testing::AssertionResult drawnIn(const Screenshot& shot, std::string_view what, ui::Rect area,
                                 const ui::Color& background, int morePointsThan) {
    const int points = static_cast<int>(area.width()) * static_cast<int>(area.height());
    if (points - shot.pointsShowing(area, background, 0.08) > morePointsThan)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "nothing drawn for " << what << " in " << area.minX() << ", " << area.minY()
                                       << ", " << area.width() << " x " << area.height();
}

} // namespace tarvel::test
