#include "platform/ui/gtk/MenuMirror.h"

#include <map>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gtk/GtkHandles.h"
#include "platform/ui/gtk/ImageTexture.h"
#include "platform/ui/gtk/KeyTranslation.h"

namespace tarvel::ui {
std::string menuLabel(std::string_view title) {
    std::string label;
    label.reserve(title.size());
    for (const char c : title) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

struct MenuMirror::State final : MenuObserver {
    // What a GSimpleAction's handlers are given; freed with the entry, after the handlers are disconnected.
    struct ActionData {
        State* state;
        std::weak_ptr<MenuItem> item;
        std::weak_ptr<Menu> submenu; // for a submenu's opening action
    };
    struct ItemEntry {
        std::string name;
        GObjectRef<GSimpleAction> action;
        bool stateful = false;
        std::unique_ptr<ActionData> data;
    };
    struct MenuEntry {
        GObjectRef<GMenu> model;
        std::string openName; // the submenu-action of a submenu
        GObjectRef<GSimpleAction> openAction;
        std::unique_ptr<ActionData> data;
    };

    std::shared_ptr<Menu> root;
    GObjectRef<GActionMap> actions;
    std::string prefix;
    unsigned nextId = 1;
    std::map<const Menu*, MenuEntry> menus;
    std::map<const MenuItem*, ItemEntry> items;

    void menuDidChangeItems(Menu& changed) override {
        if (!menus.count(&changed))
            return;
        build(changed);
        prune();
    }

    void menuItemDidChangeState(MenuItem& item) override {
        auto found = items.find(&item);
        if (found == items.end())
            return;
        auto& entry = found->second;
        if (entry.stateful != item.isChecked())
            replaceAction(item, entry);
        g_simple_action_set_enabled(entry.action.get(), item.isEnabled());
    }

    MenuEntry& entryFor(const std::shared_ptr<Menu>& menu) {
        auto& entry = menus[menu.get()];
        if (!entry.model) {
            entry.model.reset(g_menu_new());
            if (menu != root) {
                entry.openName = "open-" + std::to_string(nextId++);
                entry.openAction.reset(
                    g_simple_action_new_stateful(entry.openName.c_str(), nullptr, g_variant_new_boolean(false)));
                entry.data = std::make_unique<ActionData>(ActionData{this, {}, menu});
                g_signal_connect(entry.openAction.get(), "change-state", G_CALLBACK(onOpenChange), entry.data.get());
                g_action_map_add_action(actions.get(), G_ACTION(entry.openAction.get()));
            }
            build(*menu);
        }
        return entry;
    }

    void build(Menu& menu) {
        GMenu* model = menus[&menu].model.get();
        g_menu_remove_all(model);
        GObjectRef<GMenu> section(g_menu_new());
        GObjectRef<GMenu> row(g_menu_new()); // image-only items, shown side by side as icon buttons
        const auto flushRow = [&] {
            if (g_menu_model_get_n_items(G_MENU_MODEL(row.get())) == 0)
                return;
            GObjectRef<GMenuItem> holder(g_menu_item_new_section(nullptr, G_MENU_MODEL(row.get())));
            g_menu_item_set_attribute(holder.get(), "display-hint", "s", "horizontal-buttons");
            g_menu_append_item(section.get(), holder.get());
            row.reset(g_menu_new());
        };
        const auto flush = [&] {
            flushRow();
            if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
                g_menu_append_section(model, nullptr, G_MENU_MODEL(section.get()));
            section.reset(g_menu_new());
        };
        for (const auto& item : menu.items()) {
            if (item->isSeparatorItem()) {
                flush();
                continue;
            }
            const bool hasImage = item->image() && !item->image()->isEmpty();
            const bool imageOnly = hasImage && item->showsImageOnly() && !item->hasSubmenu();
            if (!imageOnly)
                flushRow();
            GObjectRef<GMenuItem> entry(g_menu_item_new(menuLabel(item->title()).c_str(), nullptr));
            if (item->hasSubmenu()) {
                auto& sub = entryFor(item->submenu());
                g_menu_item_set_submenu(entry.get(), G_MENU_MODEL(sub.model.get()));
                g_menu_item_set_attribute(entry.get(), "submenu-action", "s", (prefix + "." + sub.openName).c_str());
            } else {
                auto& action = itemEntryFor(item);
                g_menu_item_set_action_and_target_value(entry.get(), (prefix + "." + action.name).c_str(), nullptr);
                const std::string accel =
                    acceleratorForKeyEquivalent(item->keyEquivalent(), item->keyEquivalentModifierMask());
                if (!accel.empty())
                    g_menu_item_set_attribute(entry.get(), "accel", "s", accel.c_str());
                // A texture is an icon GTK draws at its own size. Popover menus show only a row's verb icons;
                // other menu hosts (an exported menu bar) may show the plain icon.
                if (auto texture = hasImage ? textureOfImage(*item->image()) : GObjectRef<GdkTexture>()) {
                    g_menu_item_set_icon(entry.get(), G_ICON(texture.get()));
                    if (imageOnly)
                        if (GVariant* icon = g_icon_serialize(G_ICON(texture.get()))) {
                            g_variant_ref_sink(icon);
                            g_menu_item_set_attribute_value(entry.get(), "verb-icon", icon);
                            g_variant_unref(icon);
                        }
                }
            }
            g_menu_append_item(imageOnly ? row.get() : section.get(), entry.get());
        }
        flush();
    }

    ItemEntry& itemEntryFor(const std::shared_ptr<MenuItem>& item) {
        auto& entry = items[item.get()];
        if (entry.name.empty()) {
            entry.name = "menu-" + std::to_string(nextId++);
            entry.data = std::make_unique<ActionData>(ActionData{this, item, {}});
            replaceAction(*item, entry);
        } else if (entry.stateful != item->isChecked()) {
            replaceAction(*item, entry);
        }
        g_simple_action_set_enabled(entry.action.get(), item->isEnabled());
        return entry;
    }

    // A checked item has a boolean state (GTK draws the check mark); an unchecked one none, so that it shows no
    // empty check box. The name stays, so the menu model need not change.
    void replaceAction(MenuItem& item, ItemEntry& entry) {
        if (entry.action) {
            g_signal_handlers_disconnect_by_data(entry.action.get(), entry.data.get());
            g_action_map_remove_action(actions.get(), entry.name.c_str());
        }
        entry.stateful = item.isChecked();
        entry.action.reset(entry.stateful
                               ? g_simple_action_new_stateful(entry.name.c_str(), nullptr, g_variant_new_boolean(true))
                               : g_simple_action_new(entry.name.c_str(), nullptr));
        g_simple_action_set_enabled(entry.action.get(), item.isEnabled());
        g_signal_connect(entry.action.get(), "activate", G_CALLBACK(onActivate), entry.data.get());
        g_action_map_add_action(actions.get(), G_ACTION(entry.action.get()));
    }

    // Drops the entries of menus and items no longer in the tree, with their actions.
    void prune() {
        std::map<const Menu*, bool> liveMenus;
        std::map<const MenuItem*, bool> liveItems;
        std::vector<const Menu*> pending{root.get()};
        while (!pending.empty()) {
            const Menu* menu = pending.back();
            pending.pop_back();
            liveMenus[menu] = true;
            for (const auto& item : menu->items()) {
                liveItems[item.get()] = true;
                if (item->hasSubmenu())
                    pending.push_back(item->submenu().get());
            }
        }
        for (auto it = items.begin(); it != items.end();) {
            if (liveItems.count(it->first)) {
                ++it;
                continue;
            }
            dropAction(it->second.action.get(), it->second.name, it->second.data.get());
            it = items.erase(it);
        }
        for (auto it = menus.begin(); it != menus.end();) {
            if (liveMenus.count(it->first)) {
                ++it;
                continue;
            }
            if (it->second.openAction)
                dropAction(it->second.openAction.get(), it->second.openName, it->second.data.get());
            it = menus.erase(it);
        }
    }

    void dropAction(GSimpleAction* action, const std::string& name, ActionData* data) {
        g_signal_handlers_disconnect_by_data(action, data);
        g_action_map_remove_action(actions.get(), name.c_str());
    }

    static void onActivate(GSimpleAction*, GVariant*, gpointer userData) {
        auto* data = static_cast<ActionData*>(userData);
        auto item = data->item.lock();
        if (!item || !item->menu())
            return;
        const auto menu = item->menu()->shared_from_this(); // the action may change the menu
        const long index = menu->indexOfItem(*item);
        if (index >= 0)
            menu->performActionForItemAt(static_cast<std::size_t>(index));
    }

    // GTK asks to show (true) or hide (false) a submenu; it shows once the state says so.
    static void onOpenChange(GSimpleAction* action, GVariant* value, gpointer userData) {
        auto* data = static_cast<ActionData*>(userData);
        const bool open = g_variant_get_boolean(value);
        auto menu = data->submenu.lock();
        if (menu && open)
            menu->willOpen();
        g_simple_action_set_state(action, value);
        if (menu && !open)
            menu->didClose();
    }
};

MenuMirror::MenuMirror(std::shared_ptr<Menu> menu, GActionMap* actions, std::string prefix)
    : m_state(std::make_unique<State>()) {
    m_state->root = std::move(menu);
    m_state->actions.reset(G_ACTION_MAP(g_object_ref(actions)));
    m_state->prefix = std::move(prefix);
    m_state->entryFor(m_state->root);
    m_state->root->addObserver(m_state.get());
}

MenuMirror::~MenuMirror() {
    m_state->root->removeObserver(m_state.get());
    for (auto& [item, entry] : m_state->items)
        m_state->dropAction(entry.action.get(), entry.name, entry.data.get());
    for (auto& [menu, entry] : m_state->menus)
        if (entry.openAction)
            m_state->dropAction(entry.openAction.get(), entry.openName, entry.data.get());
}

GMenuModel* MenuMirror::model() const {
    return G_MENU_MODEL(m_state->menus.at(m_state->root.get()).model.get());
}

const std::shared_ptr<Menu>& MenuMirror::menu() const {
    return m_state->root;
}

std::string MenuMirror::actionName(const MenuItem& item) const {
    const auto found = m_state->items.find(&item);
    return found == m_state->items.end() ? std::string() : m_state->prefix + "." + found->second.name;
}

namespace {

constexpr const char* kMenubarNameKey = "tarvel-menubar-name"; // on the application, and on each bar and menu named

} // namespace

void showApplicationMenubar(GtkApplication* application, const MenuMirror* mirror) {
    g_object_set_data_full(G_OBJECT(application), kMenubarNameKey,
                           mirror ? g_strdup(mirror->menu()->title().c_str()) : nullptr, g_free);
    gtk_application_set_menubar(application, mirror ? mirror->model() : nullptr);
}

void setApplicationMenubar(GtkApplication* application, std::shared_ptr<Menu> menu) {
    static MenuMirror* s_mirror = nullptr; // main; lives for the program once set
    showApplicationMenubar(application, nullptr);
    delete s_mirror;
    s_mirror = menu ? new MenuMirror(std::move(menu), G_ACTION_MAP(application), "app") : nullptr;
    showApplicationMenubar(application, s_mirror);
}

namespace {

void nameInsideMenu(GtkWidget* widget, const char* name) {
    // Scroll bars, and the bare drawings of an item (its check mark, a submenu's arrow: the item says its state).
    if (GTK_IS_SCROLLBAR(widget) ||
        (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) == GTK_ACCESSIBLE_ROLE_WIDGET &&
         !gtk_widget_get_first_child(widget))) {
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
        return;
    }
    if (GTK_IS_POPOVER_MENU(widget)) {
        // A submenu shown as a popover of its own, inside the item that opens it: named by the item's text.
        GtkWidget* item = gtk_widget_get_parent(widget);
        char* text = nullptr;
        if (item && g_object_class_find_property(G_OBJECT_GET_CLASS(item), "text"))
            g_object_get(item, "text", &text, nullptr);
        nameMenuPopover(widget, text && *text ? text : name);
        g_free(text);
        return;
    }
    if (GTK_IS_STACK(widget)) {
        // The first page is the menu itself; each other one a submenu, which GTK names by the submenu's label.
        GListModel* pages = G_LIST_MODEL(gtk_stack_get_pages(GTK_STACK(widget)));
        for (guint i = 0, count = g_list_model_get_n_items(pages); i < count; ++i) {
            auto* page = static_cast<GtkStackPage*>(g_list_model_get_item(pages, i));
            const char* pageName = gtk_stack_page_get_name(page);
            const char* label = i > 0 && pageName && *pageName ? pageName : name;
            gtk_accessible_update_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
            g_object_unref(page);
        }
        g_object_unref(pages);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameInsideMenu(child, name);
}

// The popover's content, a plain box of GTK's, then what it holds.
void nameContent(GtkWidget* popover) {
    const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(popover), kMenubarNameKey));
    for (GtkWidget* child = gtk_widget_get_first_child(popover); child; child = gtk_widget_get_next_sibling(child)) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
        nameInsideMenu(child, name);
    }
}

} // namespace

void nameMenuPopover(GtkWidget* popover, const std::string& name) {
    if (g_object_get_data(G_OBJECT(popover), kMenubarNameKey))
        return;
    g_object_set_data_full(G_OBJECT(popover), kMenubarNameKey, g_strdup(name.c_str()), g_free);
    gtk_accessible_update_property(GTK_ACCESSIBLE(popover), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    nameContent(popover);
    // GTK makes a menu's items again as its model changes (the accounts' menu), and an item's check mark once the
    // item is checked, which the items' validation does as the menu opens: what it made since is named as the menu
    // opens, and again once the opening has settled.
    g_signal_connect(popover, "map", G_CALLBACK(+[](GtkWidget* shown, gpointer) {
                         nameContent(shown);
                         g_idle_add_full(
                             G_PRIORITY_DEFAULT_IDLE,
                             +[](gpointer widget) -> gboolean {
                                 nameContent(GTK_WIDGET(widget));
                                 return G_SOURCE_REMOVE;
                             },
                             g_object_ref(shown), g_object_unref);
                     }),
                     nullptr);
}

void nameApplicationMenubar(GtkWindow* window) {
    GtkApplication* application = GTK_IS_APPLICATION_WINDOW(window) ? gtk_window_get_application(window) : nullptr;
    const auto* name =
        application ? static_cast<const char*>(g_object_get_data(G_OBJECT(application), kMenubarNameKey)) : nullptr;
    if (!name || !*name)
        return;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window)); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!GTK_IS_POPOVER_MENU_BAR(child))
            continue;
        const auto* named = static_cast<const char*>(g_object_get_data(G_OBJECT(child), kMenubarNameKey));
        if (!named || g_strcmp0(named, name) != 0) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
            g_object_set_data_full(G_OBJECT(child), kMenubarNameKey, g_strdup(name), g_free);
        }
        // Each of the bar's menus, a popover inside its item beside the item's label, is named by that label; the
        // bar makes its items again as the menus change.
        for (GtkWidget* item = gtk_widget_get_first_child(child); item; item = gtk_widget_get_next_sibling(item)) {
            const char* label = nullptr;
            GtkWidget* popover = nullptr;
            for (GtkWidget* part = gtk_widget_get_first_child(item); part; part = gtk_widget_get_next_sibling(part))
                if (GTK_IS_LABEL(part))
                    label = gtk_label_get_text(GTK_LABEL(part));
                else if (GTK_IS_POPOVER_MENU(part))
                    popover = part;
            if (popover && label)
                nameMenuPopover(popover, label);
        }
    }
}

} // namespace tarvel::ui
