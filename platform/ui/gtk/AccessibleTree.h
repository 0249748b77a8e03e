#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/Accessibility.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::ui {

class View;
class Window;

// The host's window on the desktop's accessibility bus, through GTK's own backend: every view that has an
// accessibility role (and the overlays drawn in the host: sheets, alerts) gets an invisible child widget of the
// host, a "TarvelAccessibleView" nested like the views and allocated at the view's rectangle, carrying the view's
// role, name, description, states and place in its list. GTK publishes those widgets; activating one (the bus's
// "view.press" action) performs the view's press, "view.select" selects a row. The widget of the view that holds
// the accessible focus (the first responder, or the row it names) takes GTK's focus, so a focus move is announced;
// keys still reach the host, as the mirrors take no input of their own. A native page kept off the bus for the
// document published in its place gives its focus to the document's elements, which Down and Up walk (Return follows a
// link). Only what is on screen is published: views outside the host's rectangle and hidden views are left out (a view
// that lives on keeps its widget hidden in place, so a scrolled list does not rebuild GTK's tree). The host syncs after
// each frame it draws; a view that notes its changes (View::accessibilityNotesChanges) is read again only after one,
// any other at every sync. Owned by its host widget. Thread: main.
class AccessibleTree final {
public:
    explicit AccessibleTree(GtkWidget* host);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Syncs once at the next idle (the host asks after each frame).
    void scheduleSync(const std::shared_ptr<Window>& window);
    // Brings the published widgets up to date with the window's tree now.
    void sync(Window& window);
    // Allocates the top mirrors at their rectangles (from the host's size_allocate).
    void allocate();

    // The mirror of a view, null when the view is not published.
    GtkWidget* widgetFor(const View& view) const;
    std::size_t publishedCount() const;
    // Whether the widget is a mirror (of any host), which takes keys only on the host's behalf.
    static bool isMirror(GtkWidget* widget);

private:
    struct Node;
    struct Walk;
    // Widgets of views that left, kept for views that come (rows scrolling in): GTK's accessible objects are
    // dear to make, and a scrolled list swaps rows every few frames.
    static constexpr std::size_t kSpareLimit = 64;
    void retire(std::unique_ptr<Node> node);
    // Parks or retires the nodes this sync did not see; the focus given (a mirror's) moves to the host first when
    // its mirror goes, and the answer says so.
    bool putAway(GtkWidget* focus);
    GtkWidget* spareWidget(AccessibilityRole role);
    GtkWidget* firstControlIn(const Window& overlay) const;
    const Node* documentOfPage(GtkWidget* focus) const;
    void orderByPlace(GtkWidget* parent);

    GtkWidget* m_host;
    std::unordered_map<const void*, std::unique_ptr<Node>> m_nodes;
    unsigned m_generation = 0;
    unsigned m_idle = 0;
    bool m_rereading = false; // the pending sync reads what the last one read before a program-wide text changed
    std::weak_ptr<Window> m_pending;
    std::vector<std::pair<int, GtkWidget*>> m_spare;   // the role, one reference of ours
    std::vector<std::pair<const void*, Node*>> m_gone; // the sync's, kept to reuse their room
    std::vector<GtkWidget*> m_shown;
    std::vector<GtkWidget*> m_placing; // orderByPlace's, kept for its room
    std::string m_hostName;            // the host's published name: its window's title
    // The nodes in the order this sync and the last one met their objects (all alive until the next sync ends).
    std::vector<std::pair<const void*, Node*>> m_order, m_lastOrder;
    // A row's "3 of 12", kept between syncs: the format looked up once, the list's length (the same for every row
    // that scrolls in) formatted once for each length.
    struct PlaceWords {
        std::string format;
        int count = -1;
        std::string countText;
    } m_placeWords;
};

} // namespace tarvel::ui
