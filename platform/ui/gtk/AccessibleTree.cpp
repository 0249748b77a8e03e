#include "platform/ui/gtk/AccessibleTree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/foundation/Localization.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostedView.h"
#include "platform/ui/gtk/MenuMirror.h"

namespace {

// What every mirror carries beside its widget.
struct MirrorData {
    std::weak_ptr<tarvel::ui::View>* view; // none for an overlay's node
    graphene_rect_t rect;                  // in the parent's coordinates
    bool settingValue;                     // the sync writes the range's value, which the view need not hear
    int link;                              // a document's link: its number, which a press follows; else -1
    bool parked;                           // off the bus while its view is off screen (a document's element: past
                                           // the page's end)
};

} // namespace

struct TarvelAccessibleView {
    GtkWidget parent;
    MirrorData data;
};

struct TarvelAccessibleViewClass {
    GtkWidgetClass parent;
};

// A slider's mirror is a range: GTK's bus offers the value, and takes one a screen reader sets, only on ranges.
struct TarvelAccessibleSlider {
    GtkRange parent;
    MirrorData data;
};

struct TarvelAccessibleSliderClass {
    GtkRangeClass parent;
};

G_DEFINE_TYPE(TarvelAccessibleView, tarvel_accessible_view, GTK_TYPE_WIDGET)
G_DEFINE_TYPE(TarvelAccessibleSlider, tarvel_accessible_slider, GTK_TYPE_RANGE)

namespace {

bool isSliderMirror(GtkWidget* widget) {
    return G_TYPE_FROM_INSTANCE(widget) == tarvel_accessible_slider_get_type();
}

MirrorData* mirrorOf(GtkWidget* widget) {
    return isSliderMirror(widget) ? &reinterpret_cast<TarvelAccessibleSlider*>(widget)->data
                                  : &reinterpret_cast<TarvelAccessibleView*>(widget)->data;
}

std::shared_ptr<tarvel::ui::View> viewOf(GtkWidget* widget) {
    auto* self = mirrorOf(widget);
    return self->view ? self->view->lock() : nullptr;
}

void initMirror(GtkWidget* widget) {
    *mirrorOf(widget) = MirrorData{nullptr, GRAPHENE_RECT_INIT(0, 0, 0, 0), false, -1, false};
    gtk_widget_set_can_target(widget, false); // the host takes the pointer
    gtk_widget_set_focusable(widget, true);
}

void allocateAt(GtkWidget* widget) {
    const graphene_rect_t& r = mirrorOf(widget)->rect;
    const GtkAllocation allocation{static_cast<int>(std::floor(r.origin.x)), static_cast<int>(std::floor(r.origin.y)),
                                   std::max(0, static_cast<int>(std::ceil(r.size.width))),
                                   std::max(0, static_cast<int>(std::ceil(r.size.height)))};
    gtk_widget_size_allocate(widget, &allocation, -1);
}

void mirrorDispose(GObject* object) {
    GtkWidget* child;
    while ((child = gtk_widget_get_first_child(GTK_WIDGET(object))))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(tarvel_accessible_view_parent_class)->dispose(object);
}

void mirrorFinalize(GObject* object) {
    delete mirrorOf(GTK_WIDGET(object))->view;
    G_OBJECT_CLASS(tarvel_accessible_view_parent_class)->finalize(object);
}

void sliderFinalize(GObject* object) {
    delete mirrorOf(GTK_WIDGET(object))->view;
    G_OBJECT_CLASS(tarvel_accessible_slider_parent_class)->finalize(object);
}

void mirrorMeasure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline,
                   int* naturalBaseline) {
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
}

void mirrorAllocate(GtkWidget* widget, int, int, int) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        allocateAt(child);
}

void mirrorPress(GtkWidget* widget, const char*, GVariant*) {
    auto view = viewOf(widget);
    if (!view)
        return;
    if (const int link = mirrorOf(widget)->link; link >= 0)
        view->accessibilityOpenLink(link);
    else
        view->accessibilityPerformPress();
}

void mirrorSelect(GtkWidget* widget, const char*, GVariant*) {
    if (auto view = viewOf(widget))
        view->accessibilitySelect();
}

// The document an element's widget stands in, through its parents (a link's is its paragraph's).
GtkWidget* documentOf(GtkWidget* element) {
    for (GtkWidget* w = gtk_widget_get_parent(element); w; w = gtk_widget_get_parent(w))
        if (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)) == GTK_ACCESSIBLE_ROLE_DOCUMENT)
            return w;
    return nullptr;
}

// The document's shown elements in reading order: each block, then the links inside it.
void collectElements(GtkWidget* parent, std::vector<GtkWidget*>& out) {
    for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child))
        if (!mirrorOf(child)->parked) {
            out.push_back(child);
            collectElements(child, out);
        }
}

// Down and Up read a document as a screen reader's reading keys do: the focus goes to the next or the previous
// element, which the reader then speaks. The key goes on to the host, so the page scrolls as it would. Return on a
// link follows it, and goes no further.
gboolean readingKeyPressed(GtkEventControllerKey* controller, unsigned keyval, unsigned, GdkModifierType state,
                           gpointer) {
    if (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK))
        return false;
    GtkWidget* element = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    if ((keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) &&
        gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(element)) == GTK_ACCESSIBLE_ROLE_LINK)
        return gtk_widget_activate_action(element, "view.press", nullptr);
    const int step = keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down ? 1
                     : keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up   ? -1
                                                                         : 0;
    GtkWidget* document = step != 0 ? documentOf(element) : nullptr;
    if (!document)
        return false;
    std::vector<GtkWidget*> elements;
    collectElements(document, elements);
    const auto at = std::find(elements.begin(), elements.end(), element);
    if (at == elements.end())
        return false;
    const auto index = (at - elements.begin()) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(elements.size()))
        gtk_widget_grab_focus(elements[static_cast<std::size_t>(index)]);
    return false;
}

void installActions(GtkWidgetClass* widgetClass) {
    // The bus lists a widget's enabled actions by these names.
    gtk_widget_class_install_action(widgetClass, "view.press", nullptr, mirrorPress);
    gtk_widget_class_install_action(widgetClass, "view.select", nullptr, mirrorSelect);
}

// The range as the view answers; the view is not told of its own value.
void showValue(GtkWidget* slider, const tarvel::ui::AccessibilityValue& value) {
    auto* data = mirrorOf(slider);
    data->settingValue = true;
    gtk_adjustment_configure(gtk_range_get_adjustment(GTK_RANGE(slider)), value.now, value.minimum,
                             std::max(value.minimum, value.maximum), 1, 1, 0);
    data->settingValue = false;
}

// A value set over the bus (GTK sets the range's): the view takes it as the user's change, and the range shows
// what the view made of it (a snapped step, or its old value when it took none).
void sliderValueChanged(GtkRange* range, gpointer) {
    GtkWidget* widget = GTK_WIDGET(range);
    if (mirrorOf(widget)->settingValue)
        return;
    const auto view = viewOf(widget);
    const double given = gtk_range_get_value(range);
    // The range's signal does not nest: the value shown back comes again once this handler returns.
    if (const auto current = view ? view->accessibilityValue() : std::nullopt; !current || current->now == given)
        return;
    view->accessibilitySetValue(given);
    if (const auto value = view->accessibilityValue())
        showValue(widget, *value);
}

} // namespace

static void tarvel_accessible_view_class_init(TarvelAccessibleViewClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = mirrorDispose;
    G_OBJECT_CLASS(klass)->finalize = mirrorFinalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = mirrorMeasure;
    widgetClass->size_allocate = mirrorAllocate;
    installActions(widgetClass);
}

static void tarvel_accessible_view_init(TarvelAccessibleView* self) {
    initMirror(GTK_WIDGET(self));
}

static void tarvel_accessible_slider_class_init(TarvelAccessibleSliderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = sliderFinalize;
    GTK_WIDGET_CLASS(klass)->measure = mirrorMeasure;
    installActions(GTK_WIDGET_CLASS(klass));
}

static void tarvel_accessible_slider_init(TarvelAccessibleSlider* self) {
    GtkWidget* widget = GTK_WIDGET(self);
    initMirror(widget);
    gtk_range_set_adjustment(GTK_RANGE(self), gtk_adjustment_new(0, 0, 0, 1, 1, 0));
    g_signal_connect(self, "value-changed", G_CALLBACK(sliderValueChanged), nullptr);
}

namespace tarvel::ui {

namespace {

GtkAccessibleRole gtkRole(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::none:
        return GTK_ACCESSIBLE_ROLE_GENERIC;
    case AccessibilityRole::button:
    case AccessibilityRole::toggleButton: // GTK 4.8 has no toggle role: a button with a pressed state
        return GTK_ACCESSIBLE_ROLE_BUTTON;
    case AccessibilityRole::checkBox:
        return GTK_ACCESSIBLE_ROLE_CHECKBOX;
    case AccessibilityRole::slider:
        return GTK_ACCESSIBLE_ROLE_SLIDER;
    case AccessibilityRole::textField:
        return GTK_ACCESSIBLE_ROLE_TEXT_BOX;
    case AccessibilityRole::label:
        return GTK_ACCESSIBLE_ROLE_LABEL;
    case AccessibilityRole::list:
        return GTK_ACCESSIBLE_ROLE_LIST;
    case AccessibilityRole::table:
        return GTK_ACCESSIBLE_ROLE_GRID;
    case AccessibilityRole::row:
        return GTK_ACCESSIBLE_ROLE_ROW;
    case AccessibilityRole::cell:
        return GTK_ACCESSIBLE_ROLE_GRID_CELL;
    case AccessibilityRole::tabList:
        return GTK_ACCESSIBLE_ROLE_TAB_LIST;
    case AccessibilityRole::tab:
        return GTK_ACCESSIBLE_ROLE_TAB;
    case AccessibilityRole::dialog:
        return GTK_ACCESSIBLE_ROLE_DIALOG;
    case AccessibilityRole::alert:
        return GTK_ACCESSIBLE_ROLE_ALERT; // the bus's alert, which a screen reader speaks as it appears; GTK gives
                                          // its alert dialog the plain dialog role
    case AccessibilityRole::image:
        return GTK_ACCESSIBLE_ROLE_IMG;
    case AccessibilityRole::group:
        return GTK_ACCESSIBLE_ROLE_GROUP;
    case AccessibilityRole::scrollBar:
        return GTK_ACCESSIBLE_ROLE_SCROLLBAR;
    case AccessibilityRole::document:
        return GTK_ACCESSIBLE_ROLE_DOCUMENT;
    case AccessibilityRole::heading:
        return GTK_ACCESSIBLE_ROLE_HEADING;
    case AccessibilityRole::comboBox:
        return GTK_ACCESSIBLE_ROLE_COMBO_BOX;
    case AccessibilityRole::menu:
        return GTK_ACCESSIBLE_ROLE_MENU;
    case AccessibilityRole::menuItem:
        return GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO; // one choice of several, the current one checked
    }
    return GTK_ACCESSIBLE_ROLE_GENERIC;
}

bool hasPress(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::button:
    case AccessibilityRole::toggleButton:
    case AccessibilityRole::checkBox:
    case AccessibilityRole::row:
    case AccessibilityRole::cell:
    case AccessibilityRole::tab:
    case AccessibilityRole::comboBox:
    case AccessibilityRole::menuItem:
        return true;
    default:
        return false;
    }
}

// A mirror whose view went off screen leaves the bus by its hidden state, not by GTK's visibility: hiding a widget
// unmaps it and queues a new size up to the window, which a scrolled list would do every few frames.
void setParked(GtkWidget* widget, bool parked) {
    mirrorOf(widget)->parked = parked;
    // A mirror, checked when it was made: this runs for every element of a page that grows or shrinks.
    gtk_accessible_update_state(reinterpret_cast<GtkAccessible*>(widget), GTK_ACCESSIBLE_STATE_HIDDEN, parked, -1);
}

constexpr unsigned kNoStates = ~0u;      // what a new node last published: nothing, so every state is written once
const std::string kUnpublished = "\x01"; // no view's name: a reused widget's strings are all written once

} // namespace

struct AccessibleTree::Node {
    // What every sync reads of every node comes first, to share few cache lines.
    std::weak_ptr<void> object;  // the view or window, to tell a new object at a freed one's address
    GtkWidget* widget = nullptr; // one reference of ours
    MirrorData* data = nullptr;  // the widget's, not to ask GObject its type for every view each frame
    GtkWidget* parent = nullptr; // the widget's parent as last set, not to ask GTK for every view each frame
    unsigned seen = 0;
    AccessibilityRole role = AccessibilityRole::none;
    bool parked = false;       // hidden where it was while its view is off screen, to come back cheaply
    bool labelled = false;     // the view named a label when last read
    bool leaf = false;         // nothing in its subtree had a role when last read
    std::size_t order = 0;     // its place in the order of the sync that saw it
    std::uint64_t readAt = 0;  // the view read that last took the view's facts (0: never)
    std::uint64_t textsAt = 0; // the composed texts' generation then
    graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    // What a read compares.
    std::string name;
    std::string description;
    unsigned states = kNoStates;
    AccessibilityPosition position;
    std::optional<AccessibilityValue> value;
    GtkWidget* labelledBy = nullptr; // the label's mirror last related, compared only
    // A document view's page as last published, and the widgets of its elements in reading order (one reference
    // of ours each) with what each last published; those past the page's end are kept hidden for the next page.
    struct Element {
        GtkWidget* widget;
        GtkWidget* parent;
        GtkAccessibleRole role;
        const std::string* text; // in the document published (kept until the next one is), else kUnpublished
        int level;
        bool hidden; // past the page's end
        bool parked; // hidden itself; a link past the end is hidden by its block's state alone
    };
    std::shared_ptr<const AccessibilityDocument> document;
    std::vector<Element> elements;

    // Where reading the page starts: its first element, else the document itself.
    GtkWidget* readingStart() const {
        for (const Element& element : elements)
            if (!element.hidden)
                return element.widget;
        return widget;
    }

    void releaseDocument() {
        for (const Element& element : elements) {
            if (gtk_widget_get_parent(element.widget))
                gtk_widget_unparent(element.widget);
            g_object_unref(element.widget);
        }
        elements.clear();
        document.reset();
    }

    ~Node() {
        releaseDocument();
        if (!widget)
            return; // kept for another view
        if (gtk_widget_get_parent(widget))
            gtk_widget_unparent(widget);
        g_object_unref(widget);
    }
};

void AccessibleTree::retire(std::unique_ptr<Node> node) {
    if (!node || m_spare.size() >= kSpareLimit)
        return;
    node->releaseDocument();
    GtkWidget* widget = std::exchange(node->widget, nullptr);
    if (gtk_widget_get_parent(widget))
        gtk_widget_unparent(widget);
    if (node->parked)
        setParked(widget, false);
    if (node->labelledBy && node->labelledBy != widget)
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    auto* self = mirrorOf(widget);
    delete self->view;
    self->view = nullptr;
    m_spare.emplace_back(static_cast<int>(node->role), widget);
}

GtkWidget* AccessibleTree::spareWidget(AccessibilityRole role) {
    for (auto it = m_spare.rbegin(); it != m_spare.rend(); ++it)
        if (it->first == static_cast<int>(role)) {
            GtkWidget* widget = it->second;
            m_spare.erase(std::next(it).base());
            return widget;
        }
    return nullptr;
}

struct AccessibleTree::Walk {
    AccessibleTree& tree;
    double height; // the host's, to turn the window's y-up rectangles into the widget's y-down ones
    graphene_rect_t visible;
    std::uint64_t read = View::beginAccessibilityRead();
    std::uint64_t texts = platform::composedTextsGeneration();
    bool rectsChanged = false;
    bool retired = false; // a node gave up its widget, which parked nodes may still name as their parent
    std::size_t next = 0; // where in the last sync's order the next view is looked for
    std::vector<std::pair<Node*, std::shared_ptr<View>>> labelled; // related once every mirror is known
    // GTK 4.8 puts no place in set on the bus (its place relations go nowhere), so a row says it after its
    // description, where a screen reader reads it: "3 of 12". Only the rows on screen are published, so the bus's own
    // count of a list's children would say less.
    std::string withPlace(const std::string& description, AccessibilityPosition position) const {
        if (position.index <= 0 || position.count <= 0)
            return description;
        auto& words = tree.m_placeWords;
        if (words.format.empty())
            // TRANSLATORS: a row's place in its list, read out after the row ("3 of 12").
            words.format = platform::localizedString("%@ of %@");
        if (position.count != words.count) {
            words.count = position.count;
            words.countText = platform::localizedDecimal(position.count);
        }
        const std::string place =
            platform::fillingPlaceholders(words.format, platform::localizedDecimal(position.index), words.countText);
        return description.empty() ? place : description + ", " + place;
    }

    // Inside an overlay: its node, whose role and name a view of its content may repeat (an alert's card and the
    // alert itself), and the views folded into it.
    const Node* overlay = nullptr;
    std::vector<std::pair<const View*, GtkWidget*>> folded;
    // The name of the nearest published object around the one visited, which a nameless list takes.
    const std::string* enclosing = nullptr;

    // The object's node; owners are compared without taking a reference, as this runs for every view each frame.
    // The views mostly come in the order of the last sync, so the node after the last one found is tried first.
    template <typename T>
    Node& node(const std::shared_ptr<T>& object, AccessibilityRole role, GtkWidget* parent,
               const std::shared_ptr<View>& view) {
        Node* found = nullptr;
        const auto& last = tree.m_lastOrder;
        if (next < last.size() && last[next].first == object.get()) {
            found = last[next].second;
        } else if (const auto it = tree.m_nodes.find(object.get()); it != tree.m_nodes.end()) {
            found = it->second.get();
        }
        // An owner alike is the live object's, so the node's weak reference has not expired.
        const auto sameOwner = [&](const Node& n) {
            return !n.object.owner_before(object) && !object.owner_before(n.object);
        };
        if (!found || !sameOwner(*found) || found->role != role)
            found = &make(object, role, view);
        Node& n = *found;
        if (n.seen + 1 == tree.m_generation)
            next = n.order + 1;
        n.order = tree.m_order.size();
        tree.m_order.emplace_back(object.get(), &n);
        n.seen = tree.m_generation;
        if (n.parked) {
            n.parked = false;
            setParked(n.widget, false);
            rectsChanged = true;
        }
        if (n.parent != parent) {
            if (gtk_widget_get_parent(n.widget))
                gtk_widget_unparent(n.widget);
            gtk_widget_set_parent(n.widget, parent);
            n.parent = parent;
            rectsChanged = true;
        }
        return n;
    }

    // A new node for the object, taking a spare widget of the role when there is one; the node held at its address
    // before (a freed object's, or of another role, which GTK fixes at a widget's making) retires.
    template <typename T>
    Node& make(const std::shared_ptr<T>& object, AccessibilityRole role, const std::shared_ptr<View>& view) {
        auto& slot = tree.m_nodes[object.get()];
        if (slot) {
            tree.retire(std::move(slot));
            retired = true;
        }
        slot = std::make_unique<Node>();
        slot->object = object;
        slot->role = role;
        slot->widget = tree.spareWidget(role);
        if (slot->widget) {
            // Everything is written anew: the widget still carries its last view's values.
            slot->name = slot->description = kUnpublished;
            slot->position = {-1, -1};
            slot->value = AccessibilityValue{-1, -1, -1, kUnpublished};
            slot->labelledBy = slot->widget; // never a real label: the relation is written once
        } else {
            const GType type = role == AccessibilityRole::slider ? tarvel_accessible_slider_get_type()
                                                                 : tarvel_accessible_view_get_type();
            slot->widget = GTK_WIDGET(g_object_ref_sink(g_object_new(type, "accessible-role", gtkRole(role), nullptr)));
        }
        slot->data = mirrorOf(slot->widget);
        if (view)
            slot->data->view = new std::weak_ptr<View>(view);
        gtk_widget_action_set_enabled(slot->widget, "view.press", hasPress(role));
        gtk_widget_action_set_enabled(slot->widget, "view.select", role == AccessibilityRole::row);
        rectsChanged = true;
        return *slot;
    }

    void publish(Node& n, const std::string& name, const std::string& description, unsigned states,
                 AccessibilityPosition position, graphene_rect_t rect) {
        place(n, rect);
        auto* accessible = reinterpret_cast<GtkAccessible*>(n.widget); // a mirror, checked when it was made
        if (name != n.name) {
            n.name = name;
            // GTK joins a name and its label relation's names with a space, an empty name too: " Theme".
            if (name.empty())
                gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL);
            else
                gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
        }
        if (description != n.description || !(position == n.position)) {
            n.description = description;
            const std::string spoken = withPlace(description, position);
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, spoken.c_str(), -1);
        }
        if (states != n.states) {
            publishStates(n, states);
            n.states = states;
        }
        n.position = position;
    }

    static GtkAccessibleRole elementRole(AccessibilityDocument::Element::Kind kind) {
        using Kind = AccessibilityDocument::Element::Kind;
        switch (kind) {
        case Kind::heading:
            return GTK_ACCESSIBLE_ROLE_HEADING;
        case Kind::listItem:
            return GTK_ACCESSIBLE_ROLE_LIST_ITEM;
        case Kind::image:
            return GTK_ACCESSIBLE_ROLE_IMG;
        case Kind::link:
            return GTK_ACCESSIBLE_ROLE_LINK;
        case Kind::paragraph:
            break;
        }
        // GTK 4.8 has no paragraph. Its section (a filler on the bus) is read as its words alone, where a screen
        // reader would end each paragraph read as a label with "label".
        return GTK_ACCESSIBLE_ROLE_SECTION;
    }

    // A document view's elements below its node, written again only when the view hands out another document.
    // The next article mostly has the last one's kinds of element in the same order: each element takes the widget
    // of the last page's at its place when the role and parent agree and writes only what differs; from the first
    // that does not, the rest are made again from widgets of their role. Widgets past the page's end stay, hidden,
    // for a longer page: GTK's accessible objects are dear to make and to move.
    void publishDocument(Node& n, const std::shared_ptr<View>& view) {
        auto document = view->accessibilityDocument();
        if (document == n.document)
            return;
        // Reading the last page: the next one is read from its top, and no element taken away keeps GTK's focus.
        GtkRoot* root = gtk_widget_get_root(n.widget);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        const bool reading = focus && focus != n.widget && gtk_widget_is_ancestor(focus, n.widget);
        if (reading)
            gtk_widget_grab_focus(n.widget);
        constexpr std::size_t kKinds = 5;
        std::vector<GtkWidget*> spare[kKinds];
        const auto kindOf = [](GtkAccessibleRole role) -> std::size_t {
            switch (role) {
            case GTK_ACCESSIBLE_ROLE_HEADING:
                return 0;
            case GTK_ACCESSIBLE_ROLE_LIST_ITEM:
                return 1;
            case GTK_ACCESSIBLE_ROLE_IMG:
                return 2;
            case GTK_ACCESSIBLE_ROLE_LINK:
                return 3;
            default:
                return 4;
            }
        };
        bool placed = false; // a widget taken into GTK's tree, which then lays it out
        auto old = std::move(n.elements);
        n.elements.clear();
        n.elements.reserve(old.size());
        std::size_t at = 0;
        bool inPlace = true;
        const auto leavePlace = [&] {
            inPlace = false;
            for (std::size_t i = old.size(); i-- > at;) {
                if (gtk_widget_get_parent(old[i].widget))
                    gtk_widget_unparent(old[i].widget);
                spare[kindOf(old[i].role)].push_back(old[i].widget);
            }
        };
        const graphene_rect_t whole = GRAPHENE_RECT_INIT(0, 0, n.rect.size.width, n.rect.size.height);
        const auto add = [&](const AccessibilityDocument::Element& element, GtkWidget* parent, auto& self) -> void {
            const GtkAccessibleRole role = elementRole(element.kind);
            Node::Element* entry = nullptr;
            if (inPlace && at < old.size() && old[at].role == role && old[at].parent == parent) {
                entry = &n.elements.emplace_back(std::move(old[at++]));
                entry->hidden = false;
                if (entry->parked) {
                    entry->parked = false;
                    setParked(entry->widget, false);
                }
            } else {
                if (inPlace)
                    leavePlace();
                auto& pool = spare[kindOf(role)];
                GtkWidget* widget;
                if (!pool.empty()) {
                    widget = pool.back();
                    pool.pop_back();
                } else {
                    widget = GTK_WIDGET(g_object_ref_sink(
                        g_object_new(tarvel_accessible_view_get_type(), "accessible-role", role, nullptr)));
                    gtk_widget_action_set_enabled(widget, "view.press", role == GTK_ACCESSIBLE_ROLE_LINK);
                    gtk_widget_action_set_enabled(widget, "view.select", false);
                    GtkEventController* keys = gtk_event_controller_key_new();
                    g_signal_connect(keys, "key-pressed", G_CALLBACK(readingKeyPressed), nullptr);
                    gtk_widget_add_controller(widget, keys);
                }
                setParked(widget, false);
                gtk_widget_set_parent(widget, parent);
                placed = true;
                entry = &n.elements.emplace_back(Node::Element{widget, parent, role, &kUnpublished, -1, false, false});
            }
            auto* data = mirrorOf(entry->widget);
            if (!data->view)
                data->view = new std::weak_ptr<View>(view);
            else if (data->view->owner_before(view) || view.owner_before(*data->view))
                *data->view = view;
            data->link = element.link;
            data->rect = whole;
            auto* accessible = reinterpret_cast<GtkAccessible*>(entry->widget); // a mirror, made above
            if (*entry->text != element.text)
                gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, element.text.c_str(), -1);
            entry->text = &element.text;
            if (role == GTK_ACCESSIBLE_ROLE_HEADING && entry->level != element.level) {
                entry->level = element.level;
                gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LEVEL,
                                               std::clamp(element.level, 1, 6), -1);
            }
            GtkWidget* widget = entry->widget; // the entry may move as the vector grows
            for (const auto& child : element.children)
                self(child, widget, self);
        };
        if (document)
            for (const auto& element : document->elements)
                add(element, n.widget, add);
        if (inPlace) {
            for (; at < old.size(); ++at) {
                if (!old[at].hidden) {
                    old[at].hidden = true;
                    old[at].text = &kUnpublished; // its document goes
                    // A block comes before its links, so a link whose block was just hidden needs no state of its
                    // own: the bus reaches no child of a hidden object, nor do the reading keys.
                    if (old[at].parent == n.widget || !mirrorOf(old[at].parent)->parked) {
                        old[at].parked = true;
                        setParked(old[at].widget, true);
                    }
                }
                n.elements.push_back(std::move(old[at]));
            }
        }
        for (auto& pool : spare)
            for (GtkWidget* widget : pool)
                g_object_unref(widget);
        n.document = std::move(document);
        rectsChanged = rectsChanged || placed;
        if (GtkWidget* top = reading ? n.readingStart() : nullptr)
            gtk_widget_grab_focus(top);
    }

    void place(Node& n, graphene_rect_t rect) {
        if (rect.origin.x != n.rect.origin.x || rect.origin.y != n.rect.origin.y ||
            rect.size.width != n.rect.size.width || rect.size.height != n.rect.size.height) {
            n.rect = rect;
            n.data->rect = rect;
            rectsChanged = true;
            for (const auto& element : n.elements) // a document's elements cover it
                mirrorOf(element.widget)->rect = GRAPHENE_RECT_INIT(0, 0, rect.size.width, rect.size.height);
        }
    }

    // Whether the view's facts are those its node published: nothing it publishes changed since they were read
    // (a view that notes its changes), no program-wide text changed, and no label's name is folded into its own.
    bool unchanged(const Node& n, const View& view) const {
        return n.readAt != 0 && !n.labelled && n.textsAt == texts && view.accessibilityChange() < n.readAt &&
               view.accessibilityNotesChanges();
    }

    void publishValue(Node& n, const std::optional<AccessibilityValue>& value) {
        if (value == n.value)
            return;
        auto* accessible = GTK_ACCESSIBLE(n.widget);
        if (value) {
            if (n.role == AccessibilityRole::slider) // a slider's mirror is a range
                showValue(n.widget, *value);
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, value->minimum,
                                           GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, value->maximum,
                                           GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, value->now, -1);
            if (value->text.empty())
                gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT);
            else
                gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value->text.c_str(), -1);
        } else if (n.value) {
            gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_MIN);
            gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX);
            gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_NOW);
            gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT);
        }
        n.value = value;
    }

    static void relate(Node& n, GtkWidget* label) {
        if (label == n.labelledBy)
            return;
        n.labelledBy = label;
        if (label)
            gtk_accessible_update_relation(GTK_ACCESSIBLE(n.widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label,
                                           nullptr, -1);
        else
            gtk_accessible_reset_relation(GTK_ACCESSIBLE(n.widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    }

    // A control's label, when the label is published in this sync too (off screen or hidden, it relates nothing),
    // so no relation outlives the label's mirror.
    void relateLabels() {
        for (auto& [n, label] : labelled) {
            const auto found = tree.m_nodes.find(label.get());
            const bool published = found != tree.m_nodes.end() && found->second->seen == tree.m_generation;
            relate(*n, published ? found->second->widget : nullptr);
        }
    }

    void publishStates(const Node& n, unsigned states) {
        auto* accessible = GTK_ACCESSIBLE(n.widget);
        const auto changed = [&](unsigned bit) { return n.states == kNoStates || ((n.states ^ states) & bit); };
        if (changed(AccessibilityState::disabled))
            gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_DISABLED,
                                        bool(states & AccessibilityState::disabled), -1);
        if (changed(AccessibilityState::busy))
            gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_BUSY, bool(states & AccessibilityState::busy),
                                        -1);
        if (n.role == AccessibilityRole::row || n.role == AccessibilityRole::cell || n.role == AccessibilityRole::tab) {
            if (changed(AccessibilityState::selected))
                gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED,
                                            bool(states & AccessibilityState::selected), -1);
        }
        if (changed(AccessibilityState::checked)) {
            const auto value =
                (states & AccessibilityState::checked) ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE;
            if (n.role == AccessibilityRole::checkBox || n.role == AccessibilityRole::menuItem)
                gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_CHECKED, value, -1);
            else if (n.role == AccessibilityRole::toggleButton) // pressed, and checked for readers that read only that
                gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_PRESSED, value,
                                            GTK_ACCESSIBLE_STATE_CHECKED, value, -1);
        }
        if (changed(AccessibilityState::expanded | AccessibilityState::collapsed)) {
            if (states & (AccessibilityState::expanded | AccessibilityState::collapsed))
                gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_EXPANDED,
                                            bool(states & AccessibilityState::expanded), -1);
            else
                gtk_accessible_reset_state(accessible, GTK_ACCESSIBLE_STATE_EXPANDED);
        }
    }

    // Where a view's own coordinates fall in its window's y-up space, one axis at a time: what converting each
    // view's rectangle to the window does, built once per level of the walk instead of up the chain per view.
    struct ToWindow {
        double sx = 1, tx = 0, sy = 1, ty = 0;

        // The subview's mapping: into this view's space by its frame and bounds, then on as this view's.
        ToWindow then(const Rect& frame, const Rect& bounds) const {
            const double fx = bounds.size.width != frame.size.width && bounds.size.width != 0
                                  ? frame.size.width / bounds.size.width
                                  : 1;
            const double fy = bounds.size.height != frame.size.height && bounds.size.height != 0
                                  ? frame.size.height / bounds.size.height
                                  : 1;
            return {sx * fx, sx * (frame.origin.x - bounds.origin.x * fx) + tx, sy * fy,
                    sy * (frame.origin.y - bounds.origin.y * fy) + ty};
        }
        // A top view's: its frame stands in the window's space turned over.
        static ToWindow top(const Rect& frame, const Rect& bounds) {
            const ToWindow flip{1, 0, -1, 2 * frame.origin.y + frame.size.height};
            return flip.then(frame, bounds);
        }
        Rect map(const Rect& r) const {
            const double x0 = sx * r.origin.x + tx, x1 = sx * (r.origin.x + r.size.width) + tx;
            const double y0 = sy * r.origin.y + ty, y1 = sy * (r.origin.y + r.size.height) + ty;
            return Rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
        }
    };

    static bool shown(const View& view) { return !view.isHidden() && view.alphaValue() > 0; }

    // Whether a view below this one has a role, shown or not: roles are the views' kinds, or set (which is noted).
    static bool hasRoleBelow(const View& view) {
        for (const auto& child : view.subviews())
            if (child->accessibilityRole() != AccessibilityRole::none || hasRoleBelow(*child))
                return true;
        return false;
    }

    void visitTop(const std::shared_ptr<View>& view, GtkWidget* parent, graphene_point_t parentOrigin) {
        if (shown(*view))
            visit(view, parent, parentOrigin, ToWindow::top(view->frame(), view->bounds()));
    }

    // Hidden children are passed over before their mapping is built: a table keeps its spare rows hidden inside.
    void visitChildren(const View& view, GtkWidget* parent, graphene_point_t parentOrigin, const ToWindow& toWindow) {
        for (const auto& child : view.subviews())
            if (shown(*child))
                visit(child, parent, parentOrigin, toWindow.then(child->frame(), child->bounds()));
    }

    // The shown view's subtree under the parent mirror, whose rectangle in the host starts at the origin given.
    void visit(const std::shared_ptr<View>& view, GtkWidget* parent, graphene_point_t parentOrigin,
               const ToWindow& toWindow) {
        const AccessibilityRole role = view->accessibilityRole();
        // A label without words says nothing: GTK would read out its widget's type name.
        if (role == AccessibilityRole::none ||
            (role == AccessibilityRole::label && view->accessibilityName().empty())) {
            visitChildren(*view, parent, parentOrigin, toWindow);
            return;
        }
        if (role == AccessibilityRole::textField)
            if (auto* hosted = dynamic_cast<HostedView*>(view.get())) {
                publishHosted(*hosted);
                return;
            }
        if (overlay && role == overlay->role && view->accessibilityName() == overlay->name) {
            // The card is published as what its content is: one node, read once ("Mark all as read? alert").
            folded.emplace_back(view.get(), overlay->widget);
            visitChildren(*view, parent, parentOrigin, toWindow);
            return;
        }
        const Rect r = toWindow.map(view->bounds());
        graphene_rect_t inHost =
            GRAPHENE_RECT_INIT(float(r.minX()), float(height - r.maxY()), float(r.width()), float(r.height()));
        if (inHost.origin.x >= visible.origin.x + visible.size.width ||
            inHost.origin.y >= visible.origin.y + visible.size.height ||
            inHost.origin.x + inHost.size.width <= visible.origin.x ||
            inHost.origin.y + inHost.size.height <= visible.origin.y)
            return; // scrolled away or outside the window: a screen reader reads what is on screen
        Node& n = node(view, role, parent, view);
        graphene_rect_t local = inHost;
        local.origin.x -= parentOrigin.x;
        local.origin.y -= parentOrigin.y;
        if (unchanged(n, *view)) {
            // A row that only moved (a scrolled list's): its place, and its subviews, which answer for themselves
            // unless none can be published (a subview added, shown or given a role since is a change).
            place(n, local);
            const std::string* outer = std::exchange(enclosing, n.name.empty() ? enclosing : &n.name);
            if (n.role != AccessibilityRole::slider && !n.leaf)
                visitChildren(*view, n.widget, inHost.origin, toWindow);
            enclosing = outer;
            if (n.role == AccessibilityRole::document)
                publishDocument(n, view);
            return;
        }
        n.readAt = read;
        n.textsAt = texts;
        n.leaf = !hasRoleBelow(*view);
        auto label = view->accessibilityLabelView();
        n.labelled = label != nullptr;
        std::string name = oneLine(view->accessibilityName());
        if (label && label->accessibilityName() == name)
            name.clear(); // GTK reads a control's label and its relation's names both: "Sound Sound"
        else if (name.empty() && !label && enclosing && isContainer(n.role))
            name = *enclosing; // GTK would read out the widget's type: a list in a card is the card's list
        publish(n, name, view->accessibilityDescription(), view->accessibilityStates(), view->accessibilityPosition(),
                local);
        publishValue(n, view->accessibilityValue());
        if (label)
            labelled.emplace_back(&n, std::move(label));
        else if (n.labelledBy)
            relate(n, nullptr);
        const std::string* outer = std::exchange(enclosing, n.name.empty() ? enclosing : &n.name);
        if (n.role !=
            AccessibilityRole::slider) // a range lays out insides of its own; a slider's views are its drawing
            visitChildren(*view, n.widget, inHost.origin, toWindow);
        enclosing = outer;
        if (n.role == AccessibilityRole::document)
            publishDocument(n, view);
    }

    static bool isContainer(AccessibilityRole role) {
        return role == AccessibilityRole::table || role == AccessibilityRole::list ||
               role == AccessibilityRole::group || role == AccessibilityRole::tabList;
    }

    // A name as one line: a row's two lines of text ("Feedbin\nfeedbin.com") read as one, a space between.
    static std::string oneLine(std::string name) {
        if (name.find_first_of("\n\r") == std::string::npos)
            return name;
        std::string out;
        bool space = false;
        for (char c : name) {
            if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
                space = !out.empty();
                continue;
            }
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
        return out;
    }

    // A native text is its own object on the bus: it takes the view's name, description and state in place of a
    // mirror. What it last took is kept on the widget, so
    // an unchanged field writes nothing.
    static void publishHosted(HostedView& view) {
        GtkWidget* widget = view.widget();
        auto* accessible = GTK_ACCESSIBLE(widget);
        const std::string name = view.accessibilityName();
        const char* last = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "tarvel-name"));
        if (!last || name != last) {
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
            g_object_set_data_full(G_OBJECT(widget), "tarvel-name", g_strdup(name.c_str()), g_free);
        }
        const std::string description = view.accessibilityDescription();
        const char* lastDescription = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "tarvel-text"));
        if (!lastDescription || description != lastDescription) {
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
            g_object_set_data_full(G_OBJECT(widget), "tarvel-text", g_strdup(description.c_str()), g_free);
        }
        const bool disabled = view.accessibilityStates() & AccessibilityState::disabled;
        const auto wasDisabled = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "tarvel-disabled"));
        if (!last || int(disabled) + 1 != wasDisabled) {
            gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_DISABLED, disabled, -1);
            g_object_set_data(G_OBJECT(widget), "tarvel-disabled", GINT_TO_POINTER(int(disabled) + 1));
        }
    }

    void visitOverlay(const std::shared_ptr<Window>& child) {
        Node& n = node(child, child->accessibilityRole(), tree.m_host, nullptr);
        publish(n, child->accessibilityName(), child->accessibilityDescription(), 0, {}, visible);
        if (n.states == 0 && !g_object_get_data(G_OBJECT(n.widget), "tarvel-modal")) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(n.widget), GTK_ACCESSIBLE_PROPERTY_MODAL, true, -1);
            g_object_set_data(G_OBJECT(n.widget), "tarvel-modal", GINT_TO_POINTER(1));
        }
        overlay = &n;
        const std::string* outer = std::exchange(enclosing, &n.name);
        visitTop(child->frameView(), n.widget, visible.origin);
        enclosing = outer;
        overlay = nullptr;
    }
};

AccessibleTree::AccessibleTree(GtkWidget* host) : m_host(host) {
}

AccessibleTree::~AccessibleTree() {
    if (m_idle)
        g_source_remove(m_idle);
    for (auto& [role, widget] : m_spare)
        g_object_unref(widget);
}

void AccessibleTree::scheduleSync(const std::shared_ptr<Window>& window) {
    m_pending = window;
    if (m_idle)
        return;
    m_idle = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            auto& self = *static_cast<AccessibleTree*>(data);
            self.m_idle = 0;
            if (auto pending = self.m_pending.lock())
                self.sync(*pending);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void AccessibleTree::sync(Window& window) {
    ++m_generation;
    m_lastOrder.swap(m_order);
    m_order.clear();
    const Size size = window.size();
    Walk walk{*this, size.height, GRAPHENE_RECT_INIT(0, 0, float(size.width), float(size.height))};
    // The host holds the focus while nothing published does: it reads as its window, not as its widget's type.
    GtkRoot* root = gtk_widget_get_root(m_host);
    if (const char* title = GTK_IS_WINDOW(root) ? gtk_window_get_title(GTK_WINDOW(root)) : nullptr;
        title && m_hostName != title) {
        m_hostName = title;
        gtk_accessible_update_property(GTK_ACCESSIBLE(m_host), GTK_ACCESSIBLE_PROPERTY_LABEL, title, -1);
    }
    walk.enclosing = m_hostName.empty() ? nullptr : &m_hostName;
    if (GTK_IS_WINDOW(root))
        nameApplicationMenubar(GTK_WINDOW(root));
    walk.visitTop(window.frameView(), m_host, graphene_point_t{0, 0});
    std::shared_ptr<Window> front;
    for (const auto& child : window.childWindows())
        if (child->isShownInParentHost()) {
            walk.visitOverlay(child);
            front = child;
        }
    walk.relateLabels();
    // Program-wide texts that changed while the walk read (a list's length counted for the first time by a row's
    // place) may have left rows read before stale: one more sync reads them, but not a third.
    if (!std::exchange(m_rereading, false) && platform::composedTextsGeneration() != walk.texts)
        if (const auto self = window.weak_from_this().lock()) {
            m_rereading = true;
            scheduleSync(std::static_pointer_cast<Window>(self));
        }

    // GTK's focus leaves a mirror that goes before the mirror goes, so the keys stay with the host.

    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    const bool focusIsOurs = focus && (focus == m_host || (isMirror(focus) && gtk_widget_is_ancestor(focus, m_host)));
    // After a sync every node was seen or is parked, so a node left only when one the last sync saw was not seen
    // now, or one retired in the walk (which ends the last sync's order: it may name the retired one). Otherwise
    // the parked ones stay as they are; a parked one whose view is gone waits for the next sync in which one leaves.
    bool left = walk.retired;
    for (std::size_t i = 0; !left && i < m_lastOrder.size(); ++i)
        left = m_lastOrder[i].second->seen != m_generation;
    if (left && putAway(focusIsOurs ? focus : nullptr))
        focus = m_host;
    if (walk.rectsChanged) {
        gtk_widget_queue_allocate(m_host);
        orderByPlace(m_host);
    }

    // The accessible focus: the first responder of the front window, or the row it names. A page hidden from the
    // bus for the document published in its place (WebKit's) gives GTK's focus to the document, read from its
    // top: a native page holding it would leave a screen reader nothing to say. Its keys then come to the host,
    // which hands them to the page's view as before.
    if (!focusIsOurs) {
        const Node* document = focus ? documentOfPage(focus) : nullptr;
        if (GtkWidget* top = document ? document->readingStart() : nullptr; top && gtk_widget_get_mapped(top))
            gtk_widget_grab_focus(top);
        return; // else a native child (a text field) holds GTK's focus, and is accessible itself
    }
    const Window& keys = front ? *front : window;
    auto responder = std::dynamic_pointer_cast<View>(keys.firstResponder());
    std::shared_ptr<View> target = responder ? responder->accessibilityFocusedView() : nullptr;
    GtkWidget* wanted = m_host;
    for (auto v = target; v; v = v->superview()) {
        const auto found = m_nodes.find(v.get());
        GtkWidget* w = widgetFor(*v);
        if (w && found->second->role == AccessibilityRole::document) {
            // Reading it: the focus stays on the element read, else goes to the top.
            if (focus != w && gtk_widget_is_ancestor(focus, w))
                return;
            w = found->second->readingStart();
        }
        for (const auto& [view, widget] : walk.folded)
            if (!w && view == v.get())
                w = widget;
        if (w) {
            wanted = w;
            break;
        }
    }
    if (wanted == m_host && front)
        wanted = firstControlIn(*front);
    if (wanted != focus && gtk_widget_get_mapped(wanted))
        gtk_widget_grab_focus(wanted);
}

// The document node a native page stands under when the page itself is off the bus: the first published view above
// the page's, when it is a shown document. A native child with a role of its own (a text) is its own object.
const AccessibleTree::Node* AccessibleTree::documentOfPage(GtkWidget* focus) const {
    const auto page = HostedView::forWidget(focus);
    if (!page || page->accessibilityRole() != AccessibilityRole::none)
        return nullptr;
    for (auto v = page->superview(); v; v = v->superview()) {
        const auto found = m_nodes.find(v.get());
        if (found == m_nodes.end() || found->second->seen != m_generation)
            continue;
        return found->second->role == AccessibilityRole::document ? found->second.get() : nullptr;
    }
    return nullptr;
}

namespace {

// Where a child of the host or of a mirror stands for the reading order: top, then leading edge; an overlay's
// node (a mirror of no view) after everything, as it is in front.
struct Place {
    bool overlay;
    float y, x;
    bool operator<(const Place& other) const {
        if (overlay != other.overlay)
            return other.overlay;
        if (std::abs(y - other.y) >= 1)
            return y < other.y;
        return x < other.x - 0.5f;
    }
};

Place placeOf(GtkWidget* child, GtkWidget* parent) {
    if (AccessibleTree::isMirror(child)) {
        const MirrorData& data = *mirrorOf(child);
        return {data.view == nullptr && parent && !AccessibleTree::isMirror(parent), data.rect.origin.y,
                data.rect.origin.x};
    }
    graphene_point_t at = GRAPHENE_POINT_INIT(0, 0);
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    // A native child (a text) is allocated with a transform; one not yet placed reads as at the top.
    if (!gtk_widget_compute_point(child, parent, &origin, &at))
        at = origin;
    return {false, at.y, at.x};
}

} // namespace

// The bus reads a parent's children in GTK's order, which is made to follow the screen's: the views' order among
// their siblings is the drawing's (a list's rows reused in any order, a form's title after its control). Checked in
// one pass; put in order only where it is not.
void AccessibleTree::orderByPlace(GtkWidget* parent) {
    m_placing.clear();
    for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child))
        if (gtk_widget_get_visible(child) && !(isMirror(child) && mirrorOf(child)->parked))
            m_placing.emplace_back(child);
    std::vector<std::pair<Place, GtkWidget*>> places;
    places.reserve(m_placing.size());
    for (GtkWidget* child : m_placing)
        places.emplace_back(placeOf(child, parent), child);
    const auto before = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(places.begin(), places.end(), before)) {
        std::stable_sort(places.begin(), places.end(), before);
        GtkWidget* previous = nullptr;
        for (const auto& [place, child] : places) {
            gtk_widget_insert_after(child, parent, previous);
            previous = child;
        }
    }
    // A document's elements are in its own order, which is the reading order.
    for (const auto& [place, child] : places)
        if (isMirror(child) && gtk_widget_get_first_child(child) &&
            gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(child)) != GTK_ACCESSIBLE_ROLE_DOCUMENT)
            orderByPlace(child);
}

// A card or sheet whose first responder is nothing published (its window, a plain view): its first control, else the
// card's own node, so the card is announced by its title as it opens rather than the host by its class.
GtkWidget* AccessibleTree::firstControlIn(const Window& overlay) const {
    const auto found = m_nodes.find(&overlay);
    if (found == m_nodes.end() || found->second->seen != m_generation)
        return m_host;
    GtkWidget* card = found->second->widget;
    for (std::size_t i = found->second->order + 1; i < m_order.size(); ++i) {
        const Node& n = *m_order[i].second;
        if (!gtk_widget_is_ancestor(n.widget, card))
            break;
        if (hasPress(n.role) && n.role != AccessibilityRole::row && n.role != AccessibilityRole::cell &&
            !(n.states != kNoStates && (n.states & AccessibilityState::disabled)) && gtk_widget_get_mapped(n.widget))
            return n.widget;
    }
    return card;
}

// The nodes not seen: the ones newly off screen, and the parked ones, which stay unless their view is gone or their
// parent may have left. A view that only left the screen (a row scrolled away, kept for reuse) keeps its widget,
// hidden in place: a scrolled list would otherwise take widgets out of GTK's tree and put them back every few
// frames, which is most of what publishing costs. Only under a parent still shown, and no more than the spares.
bool AccessibleTree::putAway(GtkWidget* focus) {
    m_gone.clear();
    std::size_t parked = 0;
    for (auto& [key, node] : m_nodes) {
        if (node->seen == m_generation)
            continue;
        if (node->parked)
            ++parked;
        m_gone.emplace_back(key, node.get());
    }
    bool focusMoved = false;
    if (focus && focus != m_host)
        for (const auto& [key, node] : m_gone)
            if (GtkWidget* w = node->widget; w == focus || gtk_widget_is_ancestor(focus, w)) {
                gtk_widget_grab_focus(m_host);
                focusMoved = true;
                break;
            }
    m_shown.clear();
    m_shown.push_back(m_host);
    for (const auto& [key, node] : m_order)
        m_shown.push_back(node->widget);
    std::sort(m_shown.begin(), m_shown.end());
    for (const auto& [key, node] : m_gone) {
        const bool parentShown = std::binary_search(m_shown.begin(), m_shown.end(), node->parent);
        const bool keep = !node->object.expired() && parentShown && (node->parked || parked < kSpareLimit);
        if (keep && !node->parked) {
            node->parked = true;
            ++parked;
            setParked(node->widget, true);
        } else if (!keep) {
            const auto found = m_nodes.find(key);
            retire(std::move(found->second));
            m_nodes.erase(found);
        }
    }
    return focusMoved;
}

void AccessibleTree::allocate() {
    for (GtkWidget* child = gtk_widget_get_first_child(m_host); child; child = gtk_widget_get_next_sibling(child))
        if (isMirror(child))
            allocateAt(child);
}

GtkWidget* AccessibleTree::widgetFor(const View& view) const {
    const auto found = m_nodes.find(&view);
    if (found == m_nodes.end() || found->second->parked || found->second->object.expired())
        return nullptr;
    return found->second->widget;
}

std::size_t AccessibleTree::publishedCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_nodes.begin(), m_nodes.end(), [](const auto& entry) { return !entry.second->parked; }));
}

bool AccessibleTree::isMirror(GtkWidget* widget) {
    return widget && (G_TYPE_CHECK_INSTANCE_TYPE(widget, tarvel_accessible_view_get_type()) || isSliderMirror(widget));
}

} // namespace tarvel::ui
