#include "platform/ui/gtk/HostWidget.h"

#include <gtk/gtk.h>

#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/DisplayLinkSource.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"

struct TarvelHostWidget {
    GtkWidget parent;
    tarvel::ui::HostWidget* host;
};

struct TarvelHostWidgetClass {
    GtkWidgetClass parent;
};

G_DEFINE_TYPE(TarvelHostWidget, tarvel_host_widget, GTK_TYPE_WIDGET)

namespace tarvel::ui {

struct HostWidgetClass {
    static void finalize(GObject* object) {
        auto* self = reinterpret_cast<TarvelHostWidget*>(object);
        delete self->host;
        self->host = nullptr;
        G_OBJECT_CLASS(tarvel_host_widget_parent_class)->finalize(object);
    }

    static void dispose(GObject* object) {
        // The mirrors go first, with their pending sync; native children are unparented before the widget goes,
        // as GTK requires of a widget's children.
        if (auto* host = of(GTK_WIDGET(object)))
            host->m_accessible.reset();
        GtkWidget* child;
        while ((child = gtk_widget_get_first_child(GTK_WIDGET(object))))
            gtk_widget_unparent(child);
        G_OBJECT_CLASS(tarvel_host_widget_parent_class)->dispose(object);
    }

    static HostWidget* of(GtkWidget* widget) { return reinterpret_cast<TarvelHostWidget*>(widget)->host; }

    static void snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
        auto* host = of(widget);
        if (!host)
            return;
        if (auto window = host->window()) {
            host->m_snapshot->snapshotWindow(snapshot, *window, host->scaleFactor());
            if (host->m_accessible)
                host->m_accessible->scheduleSync(window); // GTK's widgets change only outside a snapshot
        }
    }

    static void measure(GtkWidget* widget, GtkOrientation orientation, int /*forSize*/, int* minimum, int* natural,
                        int* minimumBaseline, int* naturalBaseline) {
        *minimum = 0;
        *natural = 0;
        *minimumBaseline = *naturalBaseline = -1;
        auto* host = of(widget);
        auto window = host ? host->window() : nullptr;
        if (!window)
            return;
        const Size size = window->size();
        *natural = static_cast<int>(orientation == GTK_ORIENTATION_HORIZONTAL ? size.width : size.height);
    }

    static void sizeAllocate(GtkWidget* widget, int width, int height, int /*baseline*/) {
        auto* host = of(widget);
        if (!host)
            return;
        if (host->m_onAllocate)
            host->m_onAllocate(width, height);
        host->m_snapshot->allocateNativeChildren();
        // A popover is sized by its parent's allocation only: a context menu first measured before its
        // separators had their style would otherwise keep that height, its last item cut off.
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child))
                gtk_popover_present(GTK_POPOVER(child));
        if (host->m_accessible)
            host->m_accessible->allocate();
    }
};

} // namespace tarvel::ui

static void tarvel_host_widget_class_init(TarvelHostWidgetClass* klass) {
    using tarvel::ui::HostWidgetClass;
    G_OBJECT_CLASS(klass)->finalize = HostWidgetClass::finalize;
    G_OBJECT_CLASS(klass)->dispose = HostWidgetClass::dispose;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->snapshot = HostWidgetClass::snapshot;
    widgetClass->measure = HostWidgetClass::measure;
    widgetClass->size_allocate = HostWidgetClass::sizeAllocate;
}

static void tarvel_host_widget_init(TarvelHostWidget* self) {
    self->host = nullptr;
    gtk_widget_set_focusable(GTK_WIDGET(self), true);
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

namespace tarvel::ui {

HostWidget& HostWidget::create(const std::shared_ptr<Window>& window) {
    GtkWidget* widget = GTK_WIDGET(g_object_new(tarvel_host_widget_get_type(), nullptr));
    auto* host = new HostWidget(widget, window);
    reinterpret_cast<TarvelHostWidget*>(widget)->host = host;
    static_cast<FrameClockDisplayLinkSource&>(DisplayLinkSource::shared()).track(widget);
    return *host;
}

HostWidget::HostWidget(GtkWidget* widget, const std::shared_ptr<Window>& window)
    : m_widget(widget), m_window(window), m_snapshot(std::make_unique<LayerTreeSnapshot>(widget)),
      m_accessible(std::make_unique<AccessibleTree>(widget)) {
}

HostWidget::~HostWidget() = default;

HostWidget* HostWidget::fromWidget(GtkWidget* widget) {
    if (!widget || !G_TYPE_CHECK_INSTANCE_TYPE(widget, tarvel_host_widget_get_type()))
        return nullptr;
    return HostWidgetClass::of(widget);
}

GtkWindow* HostWidget::gtkWindow() const {
    GtkRoot* root = gtk_widget_get_root(m_widget);
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

int HostWidget::scaleFactor() const {
    return gtk_widget_get_scale_factor(m_widget);
}

void HostWidget::queueDraw() {
    gtk_widget_queue_draw(m_widget);
}

void HostWidget::addNativeChild(GtkWidget* child, const std::shared_ptr<Layer>& layer) {
    if (gtk_widget_get_parent(child) != m_widget)
        gtk_widget_set_parent(child, m_widget);
    m_snapshot->addNativeChild(child, layer);
    gtk_widget_queue_allocate(m_widget);
}

void HostWidget::removeNativeChild(GtkWidget* child) {
    m_snapshot->removeNativeChild(child);
    if (gtk_widget_get_parent(child) == m_widget)
        gtk_widget_unparent(child);
    gtk_widget_queue_draw(m_widget);
}

} // namespace tarvel::ui
