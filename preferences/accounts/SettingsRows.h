#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/navigation/CoreBarItem_Title.h"

namespace tarvel::ui {
class ViewController;
}
namespace tarvel::forms {
class FormViewController;
}

namespace tarvel::accounts {

// The settings pages' shared rows and bar rules. Thread: main.

// A section header, single-line; a compact page gets an 8-point space with an empty key instead.
void addHeaderRow(forms::FormViewController& form, std::string key, const std::string& text);
// A multi-line help text, or the same space in a compact page.
void addHelpRow(forms::FormViewController& form, std::string key, const std::string& text);

// A title item showing the title (none when empty) and the caption (none or blank hides its line).
std::shared_ptr<corekit::nav::CoreBarItem> makeTitleItem(const std::string& identifier,
                                                         corekit::nav::CoreBarItem::Title::SizeMode sizeMode,
                                                         const std::string& title, std::optional<std::string> caption);
// "close.*" for the first controller of its navigation controller, "navback.*" otherwise (also without one).
std::string leadingCloseOrBackItem(const ui::ViewController& controller);
// "close.*" closes the page and "navback.*" steps back, each only while the page is in its navigation
// controller's current pin group; whether the item was handled.
bool performCloseOrBack(ui::ViewController& controller, const std::string& id, const std::string& itemIdentifier);

} // namespace tarvel::accounts
