#pragma once

#include <string>
#include <vector>

namespace tarvel::ui {

// What a screen reader is told a view is. The host publishes every view with a role other than none through the
// desktop's accessibility bus; a view without one is left out, its published descendants taking its place.
enum class AccessibilityRole {
    none,
    button,
    toggleButton, // a button with a pressed state
    checkBox,
    slider,
    textField,
    label,
    list,
    table,
    row,
    cell,
    tabList,
    tab,
    dialog,
    alert,
    image, // with its description as the name
    group,
    scrollBar,
    document, // a page to read: its name the title, its elements below it (View::accessibilityDocument)
    heading,  // a section's title (a day's in a list)
    comboBox, // a pop-up of choices: named by its label, its choice as its description, pressed to open
    menu,     // an open list of choices
    menuItem, // one of them, checked when it is the current choice, pressed to choose it
};

// The states a published view carries beside its role; focus is the host's (it follows the first responder).
struct AccessibilityState {
    static constexpr unsigned selected = 1;
    static constexpr unsigned checked = 2; // a check box's or a toggle button's pressed state
    static constexpr unsigned expanded = 4;
    static constexpr unsigned collapsed = 8; // expandable and not expanded
    static constexpr unsigned disabled = 16;
    static constexpr unsigned busy = 32;
};

// A published view's place in its list (1-based) and the list's length, for "row 3 of 40"; 0 when unknown.
struct AccessibilityPosition {
    int index = 0;
    int count = 0;
    bool operator==(const AccessibilityPosition&) const = default;
};

// A ranged control's value (a slider's), with the words a screen reader speaks for it when the number alone says
// little ("Large" for step 3); an empty text speaks the number.
struct AccessibilityValue {
    double minimum = 0;
    double maximum = 0;
    double now = 0;
    std::string text;
    bool operator==(const AccessibilityValue&) const = default;
};

// What a view that shows a page publishes below its own node: the page's elements in reading order. The host
// compares documents by identity, so a view hands out the same one until its page changes.
struct AccessibilityDocument {
    struct Element {
        enum class Kind { heading, paragraph, listItem, image, link };
        Kind kind = Kind::paragraph;
        int level = 0;    // a heading's
        std::string text; // what is read: the words, an image's alt text, a link's words
        int link = -1;    // a link's number among the document's links, which View::accessibilityOpenLink takes
        std::vector<Element> children; // the links of a block
        bool operator==(const Element&) const = default;
    };
    std::vector<Element> elements;
};

} // namespace tarvel::ui
