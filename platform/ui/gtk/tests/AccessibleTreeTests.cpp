#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/foundation/Localization.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/HostedView.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

// GTK's test backend keeps what a widget publishes where these tests can read it; the suite's GTK_A11Y=none keeps
// nothing. GTK reads the variable once, at its first accessible context, so before any test runs.
const bool kTestBackend = g_setenv("GTK_A11Y", "test", true);

// A view that answers as a control or a row would, counting what a screen reader asked of it.
class ProbeView : public View {
public:
    explicit ProbeView(Rect frame, AccessibilityRole role, std::string initialName)
        : View(frame), name(std::move(initialName)) {
        setAccessibilityRole(role);
    }
    std::string accessibilityName() const override {
        ++nameReads;
        return name;
    }
    bool accessibilityNotesChanges() const override { return notes; }
    std::string accessibilityDescription() const override { return description; }
    AccessibilityPosition accessibilityPosition() const override { return position; }
    unsigned accessibilityStates() const override { return states; }
    std::optional<AccessibilityValue> accessibilityValue() const override { return value; }
    bool accessibilityPerformPress() override { return ++presses > 0; }
    bool accessibilitySelect() override { return ++selects > 0; }
    bool accessibilitySetValue(double given) override {
        setValues.push_back(given);
        if (refusesValues || !value)
            return false;
        value->now = std::round(given);
        return true;
    }
    bool acceptsFirstResponder() const override { return true; }
    std::shared_ptr<const AccessibilityDocument> accessibilityDocument() const override { return document; }
    bool accessibilityOpenLink(int link) override {
        openedLinks.push_back(link);
        return true;
    }

    std::shared_ptr<const AccessibilityDocument> document;
    std::vector<int> openedLinks;
    std::string name, description;
    AccessibilityPosition position;
    unsigned states = 0;
    std::optional<AccessibilityValue> value;
    int presses = 0, selects = 0;
    std::vector<double> setValues;
    bool refusesValues = false;
    bool notes = false; // promises to note each change of its facts
    mutable int nameReads = 0;
};

class Overlay : public Window {
public:
    using Window::Window;
    bool drawsInParentHost() const override { return true; }
    AccessibilityRole accessibilityRole() const override { return AccessibilityRole::alert; }
    std::string accessibilityName() const override { return "Mark all as read?"; }
    std::string accessibilityDescription() const override { return "3 unread articles will be marked as read."; }
};

class AccessibleTreeTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }

    void SetUp() override {
        auto& host = WindowHost::of(m_window);
        host.show();
        ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
        m_host = &host.host();
    }

    void TearDown() override {
        if (auto* host = WindowHost::find(*m_window))
            host->close();
        test::drainMainQueue();
    }

    AccessibleTree& tree() { return m_host->accessibleTree(); }
    void sync() { tree().sync(*m_window); }
    std::shared_ptr<ProbeView> add(const std::shared_ptr<View>& parent, Rect frame, AccessibilityRole role,
                                   std::string name) {
        auto view = std::make_shared<ProbeView>(frame, role, std::move(name));
        parent->addSubview(view);
        return view;
    }
    static bool hasLabel(GtkWidget* widget, const char* text) {
        char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text);
        g_free(error);
        return error == nullptr;
    }
    static bool hasState(GtkWidget* widget, GtkAccessibleState state, bool value) {
        char* error = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), state, value);
        g_free(error);
        return error == nullptr;
    }

    std::shared_ptr<Window> m_window = Window::create(Rect(0, 0, 400, 300));
    HostWidget* m_host = nullptr;
};

// Roles, names and nesting follow the views; views without a role give their place to their published
// descendants, and what is hidden or off screen is left out.
TEST_F(AccessibleTreeTest, PublishesViewsWithRolesNestedAtTheirRectangles) {
    auto content = m_window->contentView();
    auto plain = View::create(Rect(0, 0, 400, 300));
    content->addSubview(plain);
    auto list = add(plain, Rect(0, 100, 200, 200), AccessibilityRole::list, "Subscriptions");
    auto row = add(list, Rect(0, 0, 200, 40), AccessibilityRole::row, "Tech, 541 unread");
    auto button = add(content, Rect(10, 260, 30, 30), AccessibilityRole::button, "Refresh");
    auto hidden = add(content, Rect(50, 260, 30, 30), AccessibilityRole::button, "Hidden");
    hidden->setHidden(true);
    auto away = add(content, Rect(500, 10, 30, 30), AccessibilityRole::button, "Outside");
    Transaction::flush();
    sync();

    GtkWidget* listWidget = tree().widgetFor(*list);
    GtkWidget* rowWidget = tree().widgetFor(*row);
    GtkWidget* buttonWidget = tree().widgetFor(*button);
    ASSERT_TRUE(listWidget && rowWidget && buttonWidget);
    EXPECT_EQ(tree().publishedCount(), 3u);
    EXPECT_EQ(tree().widgetFor(*hidden), nullptr);
    EXPECT_EQ(tree().widgetFor(*away), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(listWidget), m_host->widget()); // past the plain view
    EXPECT_EQ(gtk_widget_get_parent(rowWidget), listWidget);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(listWidget)), GTK_ACCESSIBLE_ROLE_LIST);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(rowWidget)), GTK_ACCESSIBLE_ROLE_ROW);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(buttonWidget)), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_TRUE(hasLabel(rowWidget, "Tech, 541 unread"));
    EXPECT_TRUE(hasLabel(buttonWidget, "Refresh"));

    // Where the views are drawn, each widget in its parent's coordinates.
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_width(rowWidget) == 200; }));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(buttonWidget, m_host->widget(), &bounds));
    EXPECT_FLOAT_EQ(bounds.origin.x, 10);
    EXPECT_FLOAT_EQ(bounds.origin.y, 260);
    ASSERT_TRUE(gtk_widget_compute_bounds(rowWidget, m_host->widget(), &bounds));
    EXPECT_FLOAT_EQ(bounds.origin.y, 100);
    EXPECT_FLOAT_EQ(bounds.size.height, 40);
}

TEST_F(AccessibleTreeTest, KeepsNamesAndStatesCurrentAndRemovesWhatLeaves) {
    auto content = m_window->contentView();
    auto row = add(content, Rect(0, 0, 200, 40), AccessibilityRole::row, "Tech, 541 unread");
    auto toggle = add(content, Rect(0, 50, 40, 40), AccessibilityRole::toggleButton, "Starred");
    sync();
    GtkWidget* rowWidget = tree().widgetFor(*row);
    GtkWidget* toggleWidget = tree().widgetFor(*toggle);
    ASSERT_TRUE(rowWidget && toggleWidget);
    EXPECT_TRUE(hasState(rowWidget, GTK_ACCESSIBLE_STATE_SELECTED, false));
    EXPECT_TRUE(hasState(toggleWidget, GTK_ACCESSIBLE_STATE_DISABLED, false));

    row->name = "Tech, 540 unread";
    row->states = AccessibilityState::selected;
    toggle->states = AccessibilityState::checked | AccessibilityState::disabled;
    sync();
    EXPECT_EQ(tree().widgetFor(*row), rowWidget); // the same object, so a screen reader keeps its place
    EXPECT_TRUE(hasLabel(rowWidget, "Tech, 540 unread"));
    EXPECT_TRUE(hasState(rowWidget, GTK_ACCESSIBLE_STATE_SELECTED, true));
    EXPECT_TRUE(hasState(toggleWidget, GTK_ACCESSIBLE_STATE_PRESSED, true));
    EXPECT_TRUE(hasState(toggleWidget, GTK_ACCESSIBLE_STATE_DISABLED, true));

    g_object_ref(rowWidget);
    row->removeFromSuperview();
    row.reset();
    sync();
    EXPECT_EQ(gtk_widget_get_parent(rowWidget), nullptr);
    EXPECT_EQ(tree().publishedCount(), 1u);
    g_object_unref(rowWidget);
}

// A row that scrolls in takes the widget of one that left, with none of the old row's values left on it.
TEST_F(AccessibleTreeTest, ARowThatComesTakesTheWidgetOfOneThatLeftWithItsOwnValues) {
    auto content = m_window->contentView();
    auto gone = add(content, Rect(0, 0, 200, 40), AccessibilityRole::row, "Tech, 541 unread");
    gone->states = AccessibilityState::selected;
    sync();
    GtkWidget* widget = tree().widgetFor(*gone);
    ASSERT_TRUE(widget);
    gone->removeFromSuperview();
    gone.reset();
    sync();

    auto come = add(content, Rect(0, 40, 200, 40), AccessibilityRole::row, "");
    sync();
    ASSERT_EQ(tree().widgetFor(*come), widget);
    EXPECT_EQ(gtk_widget_get_parent(widget), m_host->widget());
    EXPECT_FALSE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL));
    EXPECT_TRUE(hasState(widget, GTK_ACCESSIBLE_STATE_SELECTED, false));
    EXPECT_TRUE(gtk_widget_activate_action(widget, "view.select", nullptr));
    EXPECT_EQ(come->selects, 1); // the new row's, not the old one's
}

// A row scrolled away while its view lives on (kept for reuse) is hidden in place and comes back with its own
// widget and current values; under a list that goes too, it goes with it.
TEST_F(AccessibleTreeTest, ARowScrolledAwayIsHiddenAndComesBackInPlace) {
    auto content = m_window->contentView();
    auto list = add(content, Rect(0, 0, 200, 200), AccessibilityRole::list, "Articles");
    auto row = add(list, Rect(0, 0, 200, 40), AccessibilityRole::row, "First");
    sync();
    GtkWidget* widget = tree().widgetFor(*row);
    ASSERT_TRUE(widget);

    row->setHidden(true);
    sync();
    EXPECT_EQ(tree().widgetFor(*row), nullptr);
    EXPECT_EQ(tree().publishedCount(), 1u);
    EXPECT_TRUE(hasState(widget, GTK_ACCESSIBLE_STATE_HIDDEN, true)); // which leaves it out of the bus's tree
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_ROLE_ROW));

    row->name = "Second";
    row->setHidden(false);
    sync();
    EXPECT_EQ(tree().widgetFor(*row), widget);
    EXPECT_TRUE(hasState(widget, GTK_ACCESSIBLE_STATE_HIDDEN, false));
    EXPECT_TRUE(hasLabel(widget, "Second"));

    row->setHidden(true);
    sync();
    list->setHidden(true);
    sync();
    EXPECT_EQ(gtk_widget_get_parent(widget), nullptr); // not kept inside the hidden list
    EXPECT_EQ(tree().publishedCount(), 0u);
}

// What a control says beyond its name: a slider's value in words, a folder row's expanded state, and the label
// beside a form's control, related only while the label itself is published.
TEST_F(AccessibleTreeTest, PublishesValuesExpandedStatesAndLabelRelations) {
    auto content = m_window->contentView();
    auto slider = add(content, Rect(0, 0, 200, 30), AccessibilityRole::slider, "Text size");
    slider->value = AccessibilityValue{0, 4, 2, "Large"};
    auto folder = add(content, Rect(0, 40, 200, 40), AccessibilityRole::row, "Tech, 541 unread");
    folder->states = AccessibilityState::expanded;
    auto label = add(content, Rect(0, 100, 100, 30), AccessibilityRole::label, "Keep read items");
    auto toggle = add(content, Rect(120, 100, 40, 30), AccessibilityRole::checkBox, "Keep read items");
    toggle->setAccessibilityLabelView(label);
    sync();
    GtkWidget* sliderWidget = tree().widgetFor(*slider);
    GtkWidget* folderWidget = tree().widgetFor(*folder);
    GtkAccessible* toggleWidget = GTK_ACCESSIBLE(tree().widgetFor(*toggle));
    ASSERT_TRUE(sliderWidget && folderWidget && toggleWidget);
    const auto check = [](char* error) {
        const bool ok = error == nullptr;
        g_free(error);
        return ok;
    };
    EXPECT_TRUE(check(
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(sliderWidget), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, 2.0)));
    EXPECT_TRUE(check(
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(sliderWidget), GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 4.0)));
    EXPECT_TRUE(check(
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(sliderWidget), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, "Large")));
    EXPECT_TRUE(hasState(folderWidget, GTK_ACCESSIBLE_STATE_EXPANDED, true));
    EXPECT_TRUE(check(gtk_test_accessible_check_relation(toggleWidget, GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                                         tree().widgetFor(*label), nullptr)));
    // Named once, by the relation, not twice over.
    EXPECT_TRUE(!gtk_test_accessible_has_property(toggleWidget, GTK_ACCESSIBLE_PROPERTY_LABEL) ||
                hasLabel(GTK_WIDGET(toggleWidget), ""));

    slider->value = AccessibilityValue{0, 4, 3, ""};
    folder->states = AccessibilityState::collapsed;
    label->setHidden(true);
    sync();
    EXPECT_TRUE(check(
        gtk_test_accessible_check_property(GTK_ACCESSIBLE(sliderWidget), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, 3.0)));
    EXPECT_FALSE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(sliderWidget), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT));
    EXPECT_TRUE(hasState(folderWidget, GTK_ACCESSIBLE_STATE_EXPANDED, false));
    EXPECT_FALSE(gtk_test_accessible_has_relation(toggleWidget, GTK_ACCESSIBLE_RELATION_LABELLED_BY));

    // A row that cannot expand says nothing of it.
    folder->states = 0;
    label->setHidden(false);
    sync();
    EXPECT_FALSE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(folderWidget), GTK_ACCESSIBLE_STATE_EXPANDED));
    EXPECT_TRUE(check(gtk_test_accessible_check_relation(toggleWidget, GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                                         tree().widgetFor(*label), nullptr)));
}

// A slider's mirror is a range, the only kind whose value GTK's bus lets a screen reader set. A value set on it
// reaches the view as the user's change and the range then shows what the view made of it; the sync's own writes
// tell the view nothing.
TEST_F(AccessibleTreeTest, ASliderTakesAValueSetOverTheBus) {
    auto slider = add(m_window->contentView(), Rect(0, 0, 200, 30), AccessibilityRole::slider, "Text size");
    slider->value = AccessibilityValue{0, 4, 1, "Small"};
    sync();
    GtkWidget* widget = tree().widgetFor(*slider);
    ASSERT_TRUE(widget && GTK_IS_RANGE(widget));
    GtkRange* range = GTK_RANGE(widget);
    EXPECT_EQ(gtk_range_get_value(range), 1);
    slider->value->now = 2;
    sync();
    EXPECT_EQ(gtk_range_get_value(range), 2);
    EXPECT_TRUE(slider->setValues.empty());

    gtk_range_set_value(range, 3.4); // what the bus's CurrentValue does
    EXPECT_EQ(slider->setValues, std::vector<double>{3.4});
    EXPECT_EQ(gtk_range_get_value(range), 3);
    sync();
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, 3.0);
    EXPECT_EQ(error, nullptr) << error;
    g_free(error);

    slider->refusesValues = true; // a disabled slider
    gtk_range_set_value(range, 0);
    EXPECT_EQ(slider->setValues.size(), 2u);
    EXPECT_EQ(gtk_range_get_value(range), 3);
}

// A row says its place in its whole list after its description, as GTK puts no place on the bus and only the rows
// on screen are there; a place that changes (a row reused further down) is said anew, and none says nothing.
TEST_F(AccessibleTreeTest, ARowSaysItsPlaceInItsListAfterItsDescription) {
    platform::setFormattingLocale("en_US"); // the digits grouped as the locale groups them
    auto row = add(m_window->contentView(), Rect(0, 0, 200, 40), AccessibilityRole::row, "Tech, 541 unread");
    const auto describes = [&](const char* text) {
        sync();
        char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(tree().widgetFor(*row)),
                                                         GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text);
        const bool ok = error == nullptr;
        g_free(error);
        return ok;
    };
    struct Case {
        AccessibilityPosition position;
        const char* description;
        const char* spoken;
    };
    const Case cases[] = {
        {{3, 12}, "", "3 of 12"},      {{4, 12}, "", "4 of 12"},     {{4, 12}, "Folder", "Folder, 4 of 12"},
        {{1, 1000}, "", "1 of 1,000"}, {{0, 0}, "Folder", "Folder"}, {{2, 0}, "", ""},
        {{5, 12}, "", "5 of 12"}, // a length met before, formatted anew
    };
    for (const auto& c : cases) {
        row->position = c.position;
        row->description = c.description;
        EXPECT_TRUE(describes(c.spoken)) << c.spoken;
    }
}

// A view that notes its changes is read again only after one that may change what it publishes: its own note, a
// subview's redraw, a subview shown, a label given, or program-wide state its name is composed from (the filter), of
// which it is not told. Moving it only moves its mirror. A view that notes nothing is read every time.
TEST_F(AccessibleTreeTest, AViewThatNotesItsChangesIsReadAgainAfterEachOne) {
    auto content = m_window->contentView();
    auto row = add(content, Rect(0, 0, 200, 40), AccessibilityRole::row, "Tech, 541 unread");
    row->notes = true;
    auto mark = View::create(Rect(180, 10, 10, 10));
    row->addSubview(mark);
    auto other = add(content, Rect(0, 100, 200, 40), AccessibilityRole::row, "Science, 3 unread");
    sync();
    GtkWidget* widget = tree().widgetFor(*row);
    ASSERT_TRUE(widget);

    const int reads = row->nameReads, otherReads = other->nameReads;
    row->setFrame(Rect(0, 50, 200, 40));
    sync();
    EXPECT_EQ(row->nameReads, reads);
    EXPECT_EQ(other->nameReads, otherReads + 1);
    ASSERT_TRUE(test::runMainUntil([&] {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(widget, m_host->widget(), &bounds) && bounds.origin.y == 50;
    }));

    auto label = add(content, Rect(0, 200, 100, 20), AccessibilityRole::label, "Feeds");
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"its own note", [&] { row->noteAccessibilityChange(); }},
        {"a subview redrawn", [&] { mark->setNeedsDisplay(true); }},
        {"a subview hidden", [&] { mark->setHidden(true); }},
        {"a label given", [&] { row->setAccessibilityLabelView(label); }},
        {"the filter, program-wide", [&] { platform::noteComposedTextsChanged(); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        row->name = "Tech, " + std::to_string(++n) + " starred";
        c.make();
        sync();
        EXPECT_TRUE(hasLabel(widget, row->name.c_str())) << c.change;
        row->setAccessibilityLabelView(nullptr);
        sync();
    }
    other->name = "Science, 2 unread";
    sync();
    EXPECT_TRUE(hasLabel(tree().widgetFor(*other), "Science, 2 unread"));
}

// Program-wide state that changes while a sync reads (a list's length counted for the first time, by the row read
// last) reaches a row read before it in that sync: the next idle turn reads again.
TEST_F(AccessibleTreeTest, AProgramWideTextChangedWhileReadingIsReadAgainAtOnce) {
    class CountingRow : public ProbeView {
    public:
        using ProbeView::ProbeView;
        std::string accessibilityName() const override {
            if (std::exchange(counts, false)) {
                first->name = "Tech, 12 of 40";
                platform::noteComposedTextsChanged();
            }
            return ProbeView::accessibilityName();
        }
        ProbeView* first = nullptr;
        mutable bool counts = false;
    };
    auto content = m_window->contentView();
    auto first = add(content, Rect(0, 0, 200, 40), AccessibilityRole::row, "Tech, 12 of 39");
    first->notes = true;
    auto last = std::make_shared<CountingRow>(Rect(0, 40, 200, 40), AccessibilityRole::row, "Science");
    last->notes = true;
    last->first = first.get();
    content->addSubview(last);
    sync();
    last->counts = true;
    last->noteAccessibilityChange();
    sync();
    EXPECT_TRUE(test::runMainUntil([&] { return hasLabel(tree().widgetFor(*first), "Tech, 12 of 40"); }));
}

// The bus's actions reach the view: a press even while disabled, as an assistive press is the user's own.
TEST_F(AccessibleTreeTest, ActionsPressAndSelectTheView) {
    auto content = m_window->contentView();
    auto button = add(content, Rect(0, 0, 40, 40), AccessibilityRole::button, "Mark all as read");
    button->states = AccessibilityState::disabled;
    auto row = add(content, Rect(0, 50, 200, 40), AccessibilityRole::row, "Tech");
    sync();
    EXPECT_TRUE(gtk_widget_activate_action(tree().widgetFor(*button), "view.press", nullptr));
    EXPECT_EQ(button->presses, 1);
    EXPECT_TRUE(gtk_widget_activate_action(tree().widgetFor(*row), "view.select", nullptr));
    EXPECT_EQ(row->selects, 1);
    gtk_widget_activate_action(tree().widgetFor(*button), "view.select", nullptr); // a button has no selection
    EXPECT_EQ(button->selects, 0);
}

// The accessible focus follows the first responder, and goes back to the host with it.
TEST_F(AccessibleTreeTest, FocusFollowsTheFirstResponder) {
    auto content = m_window->contentView();
    auto first = add(content, Rect(0, 0, 40, 40), AccessibilityRole::button, "One");
    auto second = add(content, Rect(50, 0, 40, 40), AccessibilityRole::button, "Two");
    sync();
    ASSERT_TRUE(m_window->makeFirstResponder(first));
    sync();
    EXPECT_TRUE(gtk_widget_has_focus(tree().widgetFor(*first)));
    ASSERT_TRUE(m_window->makeFirstResponder(second));
    sync();
    EXPECT_TRUE(gtk_widget_has_focus(tree().widgetFor(*second)));

    // A focused mirror that leaves hands the focus to the host first, which keeps the keys.
    second->removeFromSuperview();
    sync();
    EXPECT_TRUE(gtk_widget_has_focus(m_host->widget()));
    m_window->makeFirstResponder(nullptr);
    sync();
    EXPECT_TRUE(gtk_widget_has_focus(m_host->widget()));
}

// A document view's page is published below its node as a screen reader walks it: a heading with its level, then
// paragraphs whose links open by the bus's press. A new page replaces the elements in place, reusing widgets by
// role; an unchanged page writes nothing.
TEST_F(AccessibleTreeTest, ADocumentPublishesItsElementsAndFollowsItsLinks) {
    using Element = AccessibilityDocument::Element;
    auto content = m_window->contentView();
    auto page = add(content, Rect(0, 0, 400, 300), AccessibilityRole::document, "Snow in April");
    auto first = std::make_shared<AccessibilityDocument>();
    first->elements = {
        {Element::Kind::heading, 2, "Snow in April", -1, {}},
        {Element::Kind::paragraph, 0, "It snowed. Read more.", -1, {{Element::Kind::link, 0, "Read more", 0, {}}}},
        {Element::Kind::image, 0, "A snowy street", -1, {}}};
    page->document = first;
    sync();
    GtkWidget* pageWidget = tree().widgetFor(*page);
    ASSERT_TRUE(pageWidget);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(pageWidget)), GTK_ACCESSIBLE_ROLE_DOCUMENT);
    // What the bus shows of a widget's children: a longer page's widgets wait hidden for the next one.
    const auto children = [](GtkWidget* parent) {
        std::vector<GtkWidget*> out;
        for (GtkWidget* c = gtk_widget_get_first_child(parent); c; c = gtk_widget_get_next_sibling(c))
            if (hasState(c, GTK_ACCESSIBLE_STATE_HIDDEN, false))
                out.push_back(c);
        return out;
    };
    auto elements = children(pageWidget);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(elements[0]), GTK_ACCESSIBLE_ROLE_HEADING));
    EXPECT_TRUE(hasLabel(elements[0], "Snow in April"));
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(elements[0]), GTK_ACCESSIBLE_PROPERTY_LEVEL, 2);
    EXPECT_EQ(error, nullptr) << error;
    g_free(error);
    EXPECT_TRUE(hasLabel(elements[1], "It snowed. Read more."));
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(elements[2]), GTK_ACCESSIBLE_ROLE_IMG));
    EXPECT_TRUE(hasLabel(elements[2], "A snowy street"));
    const auto links = children(elements[1]);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(links[0]), GTK_ACCESSIBLE_ROLE_LINK));
    EXPECT_TRUE(hasLabel(links[0], "Read more"));
    EXPECT_TRUE(gtk_widget_activate_action(links[0], "view.press", nullptr));
    EXPECT_EQ(page->openedLinks, std::vector<int>{0});
    EXPECT_EQ(page->presses, 0) << "a link's press follows the link, not the document's own press";
    gtk_widget_activate_action(elements[1], "view.press", nullptr); // a paragraph is no control
    EXPECT_EQ(page->openedLinks, std::vector<int>{0});
    EXPECT_EQ(page->presses, 0);
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_width(links[0]) == 400; }))
        << "the elements cover the page";

    sync();
    EXPECT_EQ(children(pageWidget), elements) << "the same page is not published again";

    // The next article: the heading's widget is the last one's, the words and links its own.
    auto second = std::make_shared<AccessibilityDocument>();
    second->elements = {{Element::Kind::heading, 1, "Rain in May", -1, {}},
                        {Element::Kind::listItem, 0, "Umbrellas", -1, {{Element::Kind::link, 0, "Shop", 3, {}}}}};
    page->document = second;
    sync();
    const auto next = children(pageWidget);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0], elements[0]);
    EXPECT_TRUE(hasLabel(next[0], "Rain in May"));
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(next[1]), GTK_ACCESSIBLE_ROLE_LIST_ITEM));
    const auto shop = children(next[1]);
    ASSERT_EQ(shop.size(), 1u);
    EXPECT_EQ(shop[0], links[0]);
    EXPECT_TRUE(gtk_widget_activate_action(shop[0], "view.press", nullptr));
    EXPECT_EQ(page->openedLinks, (std::vector<int>{0, 3}));

    // A shorter page keeps the widgets it does not need hidden; the longer page after it shows them again.
    page->document = first;
    sync();
    EXPECT_EQ(children(pageWidget).size(), 3u);
    page->document = nullptr;
    sync();
    EXPECT_TRUE(children(pageWidget).empty());
    // Back from no page, and from one whose paragraph holds no link: each block and its link is read, and the link
    // followed, again.
    auto plain = std::make_shared<AccessibilityDocument>();
    plain->elements = {first->elements[0], {Element::Kind::paragraph, 0, "It snowed.", -1, {}}};
    for (const auto& before : {std::shared_ptr<AccessibilityDocument>(), plain}) {
        SCOPED_TRACE(before ? "after a page without the link" : "after no page");
        page->document = before;
        sync();
        if (before) {
            EXPECT_TRUE(children(children(pageWidget).at(1)).empty()) << "the link left with its words";
        }
        page->document = first;
        sync();
        const auto again = children(pageWidget);
        ASSERT_EQ(again.size(), 3u);
        EXPECT_TRUE(hasLabel(again[1], "It snowed. Read more."));
        const auto link = children(again[1]);
        ASSERT_EQ(link.size(), 1u);
        EXPECT_TRUE(hasLabel(link[0], "Read more"));
        page->openedLinks.clear();
        EXPECT_TRUE(gtk_widget_activate_action(link[0], "view.press", nullptr));
        EXPECT_EQ(page->openedLinks, std::vector<int>{0});
    }
}

// A native page kept off the bus for the document published in its place (WebKit's) gives GTK's focus, which
// it takes as the first responder, to the document's top, so a screen reader reads the page; Down and Up then
// walk its elements, links included, Return follows the link read, and the focus stays where the reading is until
// the next page, read from its top again.
TEST_F(AccessibleTreeTest, APageOffTheBusIsReadFromItsDocumentsTopAndWalkedByDownAndUp) {
    using Element = AccessibilityDocument::Element;
    auto page = add(m_window->contentView(), Rect(0, 0, 400, 300), AccessibilityRole::document, "Snow in April");
    auto first = std::make_shared<AccessibilityDocument>();
    first->elements = {
        {Element::Kind::heading, 1, "Snow in April", -1, {}},
        {Element::Kind::paragraph, 0, "It snowed. Read more.", -1, {{Element::Kind::link, 0, "Read more", 0, {}}}},
        {Element::Kind::paragraph, 0, "Then it rained.", -1, {}}};
    page->document = first;
    auto web = HostedView::create(gtk_text_new(), Rect(0, 0, 400, 300));
    page->addSubview(web);
    sync();
    ASSERT_TRUE(m_window->makeFirstResponder(web));
    ASSERT_TRUE(gtk_widget_has_focus(web->widget()));
    sync();
    GtkWidget* document = tree().widgetFor(*page);
    ASSERT_TRUE(document);
    const auto focused = [&]() -> std::string {
        GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(document));
        if (!focus || !gtk_widget_is_ancestor(focus, document))
            return "(outside the document)";
        for (const char* name : {"Snow in April", "It snowed. Read more.", "Read more", "Then it rained.", "Rain"})
            if (hasLabel(focus, name))
                return name;
        return "(another element)";
    };
    EXPECT_EQ(focused(), "Snow in April");
    const auto press = [&](unsigned key, GdkModifierType state = GdkModifierType(0)) {
        GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(document));
        GListModel* controllers = gtk_widget_observe_controllers(focus);
        gboolean handled = false;
        for (unsigned i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
                g_signal_emit_by_name(controller, "key-pressed", key, 0u, state, &handled);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        return handled;
    };
    const struct {
        unsigned key;
        GdkModifierType state;
        const char* reads;
    } steps[] = {
        {GDK_KEY_Up, GdkModifierType(0), "Snow in April"}, // the top stays
        {GDK_KEY_Down, GdkModifierType(0), "It snowed. Read more."},
        {GDK_KEY_Down, GdkModifierType(0), "Read more"},
        {GDK_KEY_Down, GdkModifierType(0), "Then it rained."},
        {GDK_KEY_Down, GdkModifierType(0), "Then it rained."}, // the end stays
        {GDK_KEY_Up, GDK_SHIFT_MASK, "Then it rained."},       // a selection's key, not the reading's
        {GDK_KEY_Page_Down, GdkModifierType(0), "Then it rained."},
        {GDK_KEY_Up, GdkModifierType(0), "Read more"},
    };
    for (const auto& step : steps) {
        EXPECT_FALSE(press(step.key, step.state)) << "the key goes on to the page's view";
        EXPECT_EQ(focused(), step.reads) << gdk_keyval_name(step.key);
    }
    // Return on a link follows it, and the page's view does not take the key too.
    EXPECT_TRUE(press(GDK_KEY_Return));
    EXPECT_EQ(page->openedLinks, std::vector<int>{0});
    EXPECT_EQ(page->presses, 0);
    sync();
    EXPECT_EQ(focused(), "Read more") << "a sync leaves the reading where it is";

    auto second = std::make_shared<AccessibilityDocument>();
    second->elements = {{Element::Kind::paragraph, 0, "Rain", -1, {}}};
    page->document = second;
    sync();
    EXPECT_EQ(focused(), "Rain") << "the next page is read from its top";
}

// The bus reads children in the screen's order, whatever the views' order among their siblings (the drawing's): top
// to bottom, then leading to trailing, an overlay after the window it covers; a move that changes the order on
// screen changes it on the bus.
TEST_F(AccessibleTreeTest, ChildrenReadInTheScreensOrder) {
    auto content = m_window->contentView();
    auto list = add(content, Rect(0, 0, 200, 200), AccessibilityRole::list, "Subscriptions");
    auto third = add(list, Rect(0, 80, 200, 40), AccessibilityRole::row, "Third");
    auto second = add(list, Rect(0, 40, 200, 40), AccessibilityRole::row, "Second");
    auto first = add(list, Rect(0, 0, 200, 40), AccessibilityRole::row, "First");
    auto control = add(content, Rect(120, 220, 60, 30), AccessibilityRole::checkBox, "On");
    auto title = add(content, Rect(0, 220, 100, 30), AccessibilityRole::label, "Sound");
    auto overlay = std::make_shared<Overlay>(Rect(0, 0, 400, 300), Window::StyleMask::borderless);
    add(overlay->contentView(), Rect(100, 100, 80, 30), AccessibilityRole::button, "Cancel");
    m_window->addChildWindow(overlay);
    sync();
    const auto names = [](GtkWidget* parent) {
        std::vector<std::string> out;
        for (GtkWidget* c = gtk_widget_get_first_child(parent); c; c = gtk_widget_get_next_sibling(c)) {
            if (!AccessibleTree::isMirror(c))
                continue;
            if (gtk_test_accessible_has_role(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_ROLE_ALERT)) {
                out.emplace_back("(overlay)");
                continue;
            }
            for (const char* name : {"First", "Second", "Third", "Subscriptions", "On", "Sound"})
                if (hasLabel(c, name))
                    out.emplace_back(name);
        }
        return out;
    };
    EXPECT_EQ(names(tree().widgetFor(*list)), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(names(m_host->widget()), (std::vector<std::string>{"Subscriptions", "Sound", "On", "(overlay)"}));

    third->setFrame(Rect(0, 0, 200, 40));
    first->setFrame(Rect(0, 80, 200, 40));
    sync();
    EXPECT_EQ(names(tree().widgetFor(*list)), (std::vector<std::string>{"Third", "Second", "First"}));
    m_window->removeChildWindow(overlay.get());
    sync();
}

// What reads as nothing is not published as a name: a nameless label is left out (GTK would read its type's
// name), and a control named by its label alone carries no name of its own, which GTK would join to the label's
// with a space (" Theme").
TEST_F(AccessibleTreeTest, NothingIsNamedByAnEmptyName) {
    auto content = m_window->contentView();
    auto empty = add(content, Rect(0, 0, 100, 30), AccessibilityRole::label, "");
    auto label = add(content, Rect(0, 40, 100, 30), AccessibilityRole::label, "Theme");
    auto popUp = add(content, Rect(120, 40, 100, 30), AccessibilityRole::comboBox, "Choose");
    popUp->setAccessibilityLabelView(label);
    sync();
    EXPECT_EQ(tree().widgetFor(*empty), nullptr);
    GtkWidget* popUpWidget = tree().widgetFor(*popUp);
    ASSERT_TRUE(popUpWidget);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(popUpWidget), GTK_ACCESSIBLE_ROLE_COMBO_BOX));
    EXPECT_TRUE(hasLabel(popUpWidget, "Choose"));

    popUp->name = "Theme";
    sync();
    EXPECT_FALSE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(popUpWidget), GTK_ACCESSIBLE_PROPERTY_LABEL));
    char* error = gtk_test_accessible_check_relation(GTK_ACCESSIBLE(popUpWidget), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                                     tree().widgetFor(*label), nullptr);
    EXPECT_EQ(error, nullptr) << error;
    g_free(error);
    empty->name = "Now named";
    sync();
    EXPECT_NE(tree().widgetFor(*empty), nullptr);
}

// Neither the host nor the menu bar GTK builds into an application window reads as its type: the host is its
// window's title, the bar its menu's title.
TEST_F(AccessibleTreeTest, TheHostAndTheMenuBarAreNamedByWhatTheyShow) {
    m_window->setTitle("Preferences");
    sync();
    EXPECT_TRUE(hasLabel(m_host->widget(), "Preferences"));

    GtkApplication* application = gtk_application_new("com.tarvelapp.Tests.AccessibleTree", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    auto bar = Menu::create("Main Menu");
    auto file = MenuItem::create("File");
    file->setSubmenu(Menu::create("File"));
    bar->addItem(file);
    setApplicationMenubar(application, bar);
    auto main = Window::create(Rect(0, 0, 400, 300));
    auto& host = WindowHost::of(main, application);
    host.show();
    GtkWidget* menubar = nullptr;
    ASSERT_TRUE(test::runMainUntil([&] {
        for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(host.gtkWindow())); child;
             child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER_MENU_BAR(child))
                menubar = child;
        return menubar && gtk_widget_get_mapped(host.host().widget());
    }));
    host.host().accessibleTree().sync(*main);
    EXPECT_TRUE(hasLabel(menubar, "Main Menu"));
    // Its menus too, each a popover inside its item, by the item's label.
    GtkWidget* popover = nullptr;
    for (auto* item = gtk_widget_get_first_child(menubar); item; item = gtk_widget_get_next_sibling(item))
        for (auto* part = gtk_widget_get_first_child(item); part; part = gtk_widget_get_next_sibling(part))
            if (GTK_IS_POPOVER_MENU(part))
                popover = part;
    ASSERT_TRUE(popover);
    EXPECT_TRUE(hasLabel(popover, "File"));
    host.close();
    setApplicationMenubar(application, nullptr);
    g_object_unref(application);
}

// A native text on the bus is the text itself, not a mirror beside it: it takes the view's name (a form row's title),
// description (its text) and disabled state, and follows their changes.
TEST_F(AccessibleTreeTest, ANativeTextIsNamedInPlace) {
    class Field final : public HostedView {
    public:
        Field() : HostedView(gtk_text_new(), Rect(0, 0, 200, 30)) {}
        AccessibilityRole accessibilityRole() const override { return AccessibilityRole::textField; }
        std::string accessibilityName() const override { return name; }
        std::string accessibilityDescription() const override { return text; }
        unsigned accessibilityStates() const override { return states; }
        std::string name = "Address", text;
        unsigned states = 0;
    };
    auto field = std::make_shared<Field>();
    m_window->contentView()->addSubview(field);
    sync();
    EXPECT_EQ(tree().widgetFor(*field), nullptr);
    EXPECT_EQ(tree().publishedCount(), 0u);
    EXPECT_TRUE(hasLabel(field->widget(), "Address"));
    EXPECT_TRUE(hasState(field->widget(), GTK_ACCESSIBLE_STATE_DISABLED, false));
    field->name = "Feed address";
    field->text = "https://example.org/feed";
    field->states = AccessibilityState::disabled;
    sync();
    EXPECT_TRUE(hasLabel(field->widget(), "Feed address"));
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(field->widget()),
                                                     GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "https://example.org/feed");
    EXPECT_EQ(error, nullptr) << error;
    g_free(error);
    EXPECT_TRUE(hasState(field->widget(), GTK_ACCESSIBLE_STATE_DISABLED, true));
}

// A card that opens with nothing published as its first responder gives the focus to its first control that
// takes a press, else to its own node, so it is announced by its title instead of the host by its class.
TEST_F(AccessibleTreeTest, ACardOpensWithTheFocusOnItsFirstControl) {
    auto card = std::make_shared<Overlay>(Rect(0, 0, 400, 300), Window::StyleMask::borderless);
    add(card->contentView(), Rect(0, 0, 300, 40), AccessibilityRole::label, "Mark all 12 as read?");
    auto disabled = add(card->contentView(), Rect(0, 100, 80, 30), AccessibilityRole::button, "Undo");
    disabled->states = AccessibilityState::disabled;
    auto ok = add(card->contentView(), Rect(100, 100, 80, 30), AccessibilityRole::button, "Mark All");
    m_window->addChildWindow(card);
    sync();
    ASSERT_TRUE(tree().widgetFor(*ok));
    EXPECT_TRUE(gtk_widget_has_focus(tree().widgetFor(*ok)));

    m_window->removeChildWindow(card.get());
    sync();
    auto bare = std::make_shared<Overlay>(Rect(0, 0, 400, 300), Window::StyleMask::borderless);
    add(bare->contentView(), Rect(0, 0, 300, 40), AccessibilityRole::label, "Nothing to press");
    m_window->addChildWindow(bare);
    sync();
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(m_host->widget()));
    ASSERT_TRUE(focus);
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(focus), GTK_ACCESSIBLE_ROLE_ALERT));
    EXPECT_TRUE(hasLabel(focus, "Mark all as read?"));
    m_window->removeChildWindow(bare.get());
    sync();
}

// An overlay drawn in the host appears as its own node (an alert here, named and described), modal, with its views
// inside, and leaves when it is closed. Its content, an alert of the same name, is folded into it: one alert, read
// once.
TEST_F(AccessibleTreeTest, OverlaysAppearWhileShown) {
    auto alert = std::make_shared<Overlay>(Rect(0, 0, 400, 300), Window::StyleMask::borderless);
    auto content = add(alert->contentView(), Rect(50, 50, 300, 200), AccessibilityRole::alert, "Mark all as read?");
    auto text = add(content, Rect(0, 0, 300, 40), AccessibilityRole::none, "");
    auto cancel = add(content, Rect(100, 100, 80, 30), AccessibilityRole::button, "Cancel");
    m_window->addChildWindow(alert);
    sync();
    GtkWidget* cancelWidget = tree().widgetFor(*cancel);
    ASSERT_TRUE(cancelWidget);
    GtkWidget* alertWidget = gtk_widget_get_parent(cancelWidget);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(alertWidget)), GTK_ACCESSIBLE_ROLE_ALERT);
    EXPECT_TRUE(hasLabel(alertWidget, "Mark all as read?"));
    char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(alertWidget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                     "3 unread articles will be marked as read.");
    EXPECT_EQ(error, nullptr) << error << ": the alert says what it will do";
    g_free(error);
    EXPECT_EQ(gtk_widget_get_parent(alertWidget), m_host->widget());
    EXPECT_EQ(tree().publishedCount(), 2u) << "the overlay and its button";
    ASSERT_TRUE(m_window->makeFirstResponder(nullptr));
    ASSERT_TRUE(alert->makeFirstResponder(text));
    sync();
    EXPECT_TRUE(gtk_widget_has_focus(alertWidget)) << "a plain view of the content: the alert it was folded into";
    ASSERT_TRUE(alert->makeFirstResponder(cancel));
    sync();
    EXPECT_TRUE(gtk_widget_has_focus(cancelWidget)); // the front window's first responder

    m_window->removeChildWindow(alert.get());
    sync();
    EXPECT_EQ(tree().widgetFor(*cancel), nullptr);
    EXPECT_EQ(tree().publishedCount(), 0u);
    EXPECT_TRUE(gtk_widget_has_focus(m_host->widget()));
}

} // namespace
} // namespace tarvel::ui
