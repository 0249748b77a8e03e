#pragma once

#include <memory>

#include "platform/ui/View.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::ui {

class HostWidget;

// A view that shows a native GTK widget (a GtkText, later web views) where it sits in the tree: the widget is a
// child of its window's host, allocated at the view's rectangle and drawn in tree order by the host; GTK picks
// it for pointer input. GTK's keyboard focus goes to it only while the view is its window's first responder; a
// click that gives it focus asks the window first. Thread: main.
class HostedView : public View {
public:
    // Takes a reference to the widget (sinking a floating one).
    static std::shared_ptr<HostedView> create(GtkWidget* widget, Rect frame = {});
    HostedView(GtkWidget* widget, Rect frame);
    ~HostedView() override;

    GtkWidget* widget() const { return m_widget; }
    // The hosted view a GTK widget belongs to (the widget itself or one inside it), else null.
    static std::shared_ptr<HostedView> forWidget(GtkWidget* widget);

    // A widget that only catches the pointer (a transparent area over drawn content) is no stop of the keys.
    bool acceptsFirstResponder() const override { return m_takesKeys; }
    void setTakesKeys(bool takes) { m_takesKeys = takes; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void viewDidMoveToWindow() override;

    // Parents the widget to the host (when the window gets one after the view joined it); none detaches.
    void attachToHost(HostWidget* host);
    // True while the view moves GTK's focus itself, so the focus watch does not take it for a click.
    static bool isMovingFocus();

private:
    bool m_takesKeys = true;
    GtkWidget* m_widget;               // one reference of ours
    GtkWidget* m_hostWidget = nullptr; // with a reference of ours while attached
};

} // namespace tarvel::ui
