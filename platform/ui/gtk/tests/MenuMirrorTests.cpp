#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

const Action kRun{"run:"};

// A target that validates by a flag and records the items whose action it ran.
class MirrorTarget final : public View, public MenuItemValidation {
public:
    bool allow = true;
    bool check = false;
    std::vector<std::string> ran;

    bool validateMenuItem(MenuItem& item) override {
        item.setChecked(check);
        return allow;
    }
    bool performAction(Action action, Responder* sender) override {
        if (action != kRun)
            return View::performAction(action, sender);
        ran.push_back(static_cast<MenuItem*>(sender)->title());
        return true;
    }
};

// One section (or submenu) link of a model, as a new reference released with it.
struct Link {
    GMenuModel* model;
    Link(GMenuModel* parent, int index, const char* link) : model(g_menu_model_get_item_link(parent, index, link)) {}
    ~Link() {
        if (model)
            g_object_unref(model);
    }
};

std::string stringAttribute(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value))
        return "(none)";
    std::string text = value;
    g_free(value);
    return text;
}

// The labels of a model's sections, "|" between sections.
std::string outline(GMenuModel* model) {
    std::string text;
    for (int s = 0; s < g_menu_model_get_n_items(model); ++s) {
        if (s)
            text += " | ";
        Link section(model, s, G_MENU_LINK_SECTION);
        for (int i = 0; i < g_menu_model_get_n_items(section.model); ++i)
            text += (i ? ", " : "") + stringAttribute(section.model, i, G_MENU_ATTRIBUTE_LABEL);
    }
    return text;
}

class MenuMirrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::initGtk();
        group = g_simple_action_group_new();
    }
    void TearDown() override { g_object_unref(group); }

    std::shared_ptr<MenuItem> addItem(const std::shared_ptr<Menu>& menu, std::string title) {
        auto item = MenuItem::create(std::move(title), kRun);
        item->setTarget(target);
        menu->addItem(item);
        return item;
    }
    bool enabled(const MenuMirror& mirror, const MenuItem& item) {
        return g_action_group_get_action_enabled(G_ACTION_GROUP(group), localName(mirror, item).c_str());
    }
    std::string localName(const MenuMirror& mirror, const MenuItem& item) {
        return mirror.actionName(item).substr(std::string("win.").size());
    }

    GSimpleActionGroup* group = nullptr;
    std::shared_ptr<MirrorTarget> target = std::make_shared<MirrorTarget>();
};

TEST(MenuLabel, DoublesUnderscoresSoDataIsNoMnemonic) {
    EXPECT_EQ(menuLabel("Tech_News"), "Tech__News");
    EXPECT_EQ(menuLabel("__init__"), "____init____");
    EXPECT_EQ(menuLabel("<b>Feed</b> & co"), "<b>Feed</b> & co") << "plain text passes as it is";
}

TEST_F(MenuMirrorTest, ItemsBecomeSectionsWithPlainLabelsAcceleratorsAndSubmenus) {
    auto menu = Menu::create("Item");
    auto next = addItem(menu, "Next Item");
    next->setKeyEquivalent("j");
    menu->addItem(MenuItem::separatorItem());
    auto add = addItem(menu, "Add_Subscription\u2026");
    add->setKeyEquivalent("n");
    add->setKeyEquivalentModifierMask(0x100000 | 0x20000); // Command and Shift
    auto shareItem = MenuItem::create("Share");
    auto share = Menu::create("Share");
    addItem(share, "Mail");
    shareItem->setSubmenu(share);
    menu->addItem(shareItem);

    MenuMirror mirror(menu, G_ACTION_MAP(group), "win");
    GMenuModel* model = mirror.model();
    EXPECT_EQ(outline(model), "Next Item | Add__Subscription\u2026, Share");
    Link first(model, 0, G_MENU_LINK_SECTION);
    EXPECT_EQ(stringAttribute(first.model, 0, "accel"), "j");
    EXPECT_EQ(stringAttribute(first.model, 0, G_MENU_ATTRIBUTE_ACTION), mirror.actionName(*next));
    Link second(model, 1, G_MENU_LINK_SECTION);
    EXPECT_EQ(stringAttribute(second.model, 0, "accel"), "<Shift><Control>n");
    Link submenu(second.model, 1, G_MENU_LINK_SUBMENU);
    ASSERT_NE(submenu.model, nullptr);
    EXPECT_EQ(outline(submenu.model), "Mail");
    EXPECT_NE(stringAttribute(second.model, 1, "submenu-action"), "(none)") << "its opening is reported";
}

TEST_F(MenuMirrorTest, ActionsFollowTheValidationAndRunTheItem) {
    auto menu = Menu::create();
    auto sync = addItem(menu, "Sync");
    MenuMirror mirror(menu, G_ACTION_MAP(group), "win");
    const std::string name = localName(mirror, *sync);
    ASSERT_TRUE(g_action_group_has_action(G_ACTION_GROUP(group), name.c_str()));
    EXPECT_EQ(g_action_group_get_action_state_type(G_ACTION_GROUP(group), name.c_str()), nullptr)
        << "an unchecked item shows no check box";

    target->allow = false;
    menu->update();
    EXPECT_FALSE(enabled(mirror, *sync));
    g_action_group_activate_action(G_ACTION_GROUP(group), name.c_str(), nullptr);
    EXPECT_TRUE(target->ran.empty()) << "GTK does not run a disabled action";

    target->allow = true;
    target->check = true;
    menu->update();
    EXPECT_TRUE(enabled(mirror, *sync));
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(group), name.c_str());
    ASSERT_NE(state, nullptr) << "a checked item carries a boolean state";
    EXPECT_TRUE(g_variant_get_boolean(state));
    g_variant_unref(state);
    g_action_group_activate_action(G_ACTION_GROUP(group), name.c_str(), nullptr);
    EXPECT_EQ(target->ran, std::vector<std::string>{"Sync"});

    // Validation runs again when the action comes: a target that refuses by now is not run.
    target->allow = false;
    g_simple_action_set_enabled(G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(group), name.c_str())), true);
    g_action_group_activate_action(G_ACTION_GROUP(group), name.c_str(), nullptr);
    EXPECT_EQ(target->ran.size(), 1u);
}

TEST_F(MenuMirrorTest, FollowsChangesAndDropsTheActionsOfRemovedItems) {
    auto menu = Menu::create();
    auto first = addItem(menu, "First");
    MenuMirror mirror(menu, G_ACTION_MAP(group), "win");
    const std::string firstName = localName(mirror, *first);
    auto second = addItem(menu, "Second");
    first->setTitle("First_Renamed");
    EXPECT_EQ(outline(mirror.model()), "First__Renamed, Second");
    menu->removeItem(*first);
    EXPECT_EQ(outline(mirror.model()), "Second");
    EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(group), firstName.c_str()));
    {
        MenuMirror another(menu, G_ACTION_MAP(group), "win");
        gchar** names = g_action_group_list_actions(G_ACTION_GROUP(group));
        EXPECT_EQ(g_strv_length(names), 2u);
        g_strfreev(names);
    }
    EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(group), localName(mirror, *second).c_str()))
        << "a mirror that goes takes only its own actions";
}

// Fills its menu when it opens, as the accounts menu does.
class AccountsDelegate final : public MenuDelegate {
public:
    std::shared_ptr<MirrorTarget> target;
    int opened = 0;
    int closed = 0;
    void menuNeedsUpdate(Menu& menu) override {
        ++opened;
        menu.removeAllItems();
        auto item = MenuItem::create("Account " + std::to_string(opened), kRun);
        item->setTarget(target);
        menu.addItem(item);
    }
    void menuDidClose(Menu&) override { ++closed; }
};

TEST_F(MenuMirrorTest, OpeningASubmenuLetsItsDelegateFillAndValidateIt) {
    AccountsDelegate delegate;
    delegate.target = target;
    target->allow = false;
    auto bar = Menu::create();
    auto accountsItem = MenuItem::create("Accounts");
    auto accounts = Menu::create("Accounts");
    accounts->setDelegate(&delegate);
    accountsItem->setSubmenu(accounts);
    bar->addItem(accountsItem);
    MenuMirror mirror(bar, G_ACTION_MAP(group), "win");

    Link section(mirror.model(), 0, G_MENU_LINK_SECTION);
    const std::string open = stringAttribute(section.model, 0, "submenu-action").substr(std::string("win.").size());
    g_action_group_change_action_state(G_ACTION_GROUP(group), open.c_str(), g_variant_new_boolean(true));
    Link submenu(section.model, 0, G_MENU_LINK_SUBMENU);
    EXPECT_EQ(outline(submenu.model), "Account 1");
    EXPECT_FALSE(enabled(mirror, *accounts->itemAt(0))) << "validated as it opens";
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(group), open.c_str());
    EXPECT_TRUE(g_variant_get_boolean(state)) << "GTK shows the submenu once the state says so";
    g_variant_unref(state);
    g_action_group_change_action_state(G_ACTION_GROUP(group), open.c_str(), g_variant_new_boolean(false));
    EXPECT_EQ(delegate.closed, 1);
    accounts->setDelegate(nullptr);
}

TEST_F(MenuMirrorTest, TheApplicationMenubarShowsTheMenuWithAppActions) {
    GtkApplication* app = gtk_application_new("org.tarvel.MenuMirrorTest", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr)); // GTK sets a menubar only then
    auto bar = Menu::create();
    auto fileItem = MenuItem::create("File");
    auto file = Menu::create("File");
    auto close = addItem(file, "Close");
    fileItem->setSubmenu(file);
    bar->addItem(fileItem);
    setApplicationMenubar(app, bar);
    GMenuModel* model = gtk_application_get_menubar(app);
    ASSERT_NE(model, nullptr);
    Link section(model, 0, G_MENU_LINK_SECTION);
    Link submenu(section.model, 0, G_MENU_LINK_SUBMENU);
    Link items(submenu.model, 0, G_MENU_LINK_SECTION);
    const std::string action = stringAttribute(items.model, 0, G_MENU_ATTRIBUTE_ACTION);
    ASSERT_EQ(action.rfind("app.", 0), 0u) << action;
    g_action_group_activate_action(G_ACTION_GROUP(app), action.substr(4).c_str(), nullptr);
    EXPECT_EQ(target->ran, std::vector<std::string>{"Close"});
    gchar** accels = gtk_application_get_accels_for_action(app, action.c_str());
    EXPECT_EQ(g_strv_length(accels), 0u) << "the key is only shown: matching stays ours";
    g_strfreev(accels);
    setApplicationMenubar(app, nullptr);
    EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(app), action.substr(4).c_str()));
    g_object_unref(app);
}

} // namespace
} // namespace tarvel::ui
