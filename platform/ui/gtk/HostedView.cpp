#include "platform/ui/gtk/HostedView.h"

#include <utility>

#include <gtk/gtk.h>

#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::ui {
namespace {

constexpr const char* kViewKey = "tarvel-hosted-view";
bool s_movingFocus = false; // main

// Moves GTK's focus without the focus watch reading it as the user's choice.
void grabFocus(GtkWidget* widget) {
    const bool was = std::exchange(s_movingFocus, true);
    gtk_widget_grab_focus(widget);
    s_movingFocus = was;
}

// Whether GTK's focus is on the widget or inside it.
bool holdsFocus(GtkWidget* widget) {
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

} // namespace

std::shared_ptr<HostedView> HostedView::create(GtkWidget* widget, Rect frame) {
    return std::make_shared<HostedView>(widget, frame);
}

HostedView::HostedView(GtkWidget* widget, Rect frame) : View(frame), m_widget(widget) {
    g_object_ref_sink(m_widget);
    setWantsLayer(true); // the host places the widget at its layer
}

HostedView::~HostedView() {
    attachToHost(nullptr);
    g_object_set_data(G_OBJECT(m_widget), kViewKey, nullptr);
    g_object_unref(m_widget);
}

std::shared_ptr<HostedView> HostedView::forWidget(GtkWidget* widget) {
    for (; widget; widget = gtk_widget_get_parent(widget))
        if (auto* weak = static_cast<std::weak_ptr<HostedView>*>(g_object_get_data(G_OBJECT(widget), kViewKey)))
            return weak->lock();
    return nullptr;
}

bool HostedView::isMovingFocus() {
    return s_movingFocus;
}

bool HostedView::becomeFirstResponder() {
    if (m_hostWidget)
        grabFocus(m_widget);
    return true;
}

bool HostedView::resignFirstResponder() {
    if (!m_hostWidget)
        return true;
    // The host takes the keys again, for the next first responder.
    if (holdsFocus(m_widget))
        grabFocus(m_hostWidget);
    return true;
}

void HostedView::viewDidMoveToWindow() {
    auto window = this->window();
    auto* host = window ? WindowHost::find(*window) : nullptr;
    // A window drawn by its parent's host (an overlay) has its native children there too.
    if (!host && window && window->drawsInParentHost())
        if (auto parent = window->parentWindow())
            host = WindowHost::find(*parent);
    attachToHost(host ? &host->host() : nullptr);
}

void HostedView::attachToHost(HostWidget* host) {
    GtkWidget* hostWidget = host ? host->widget() : nullptr;
    if (hostWidget == m_hostWidget)
        return;
    if (m_hostWidget) {
        // A focused widget leaving would leave GTK's focus nowhere, and the host's keys with it.
        if (holdsFocus(m_widget))
            grabFocus(m_hostWidget);
        if (auto* old = HostWidget::fromWidget(m_hostWidget))
            old->removeNativeChild(m_widget);
        g_object_unref(m_hostWidget);
        m_hostWidget = nullptr;
    }
    if (!host)
        return;
    m_hostWidget = GTK_WIDGET(g_object_ref(hostWidget));
    if (!g_object_get_data(G_OBJECT(m_widget), kViewKey)) {
        auto self = std::static_pointer_cast<HostedView>(shared_from_this());
        g_object_set_data_full(G_OBJECT(m_widget), kViewKey, new std::weak_ptr<HostedView>(self),
                               [](gpointer data) { delete static_cast<std::weak_ptr<HostedView>*>(data); });
    }
    host->addNativeChild(m_widget, layer());
    if (auto window = this->window(); window && window->firstResponder().get() == this)
        grabFocus(m_widget);
}

} // namespace tarvel::ui
