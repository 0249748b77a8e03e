#pragma once

#include <string>

namespace tarvel::ui {
class View;
class ViewController;
} // namespace tarvel::ui

namespace tarvel::setup {

// The sidebar's "Edit…" on a feed row: the subscription editor for the stream of that id, with the account's
// connector, presented animated from the controller. Nothing when the account or the row is gone. Thread: main.
void presentSubscriptionEditor(ui::ViewController& from, const std::string& userId, const std::string& streamId);
// The same on a folder row; nothing either for an account whose connector does not edit folders.
void presentFolderEditor(ui::ViewController& from, const std::string& userId, const std::string& streamId);

} // namespace tarvel::setup
