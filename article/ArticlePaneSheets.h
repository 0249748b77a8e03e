#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvel {
class User;
} // namespace tarvel

namespace tarvel::forms {
class FormViewController;
} // namespace tarvel::forms

namespace tarvel::ui {
class View;
class ViewController;
} // namespace tarvel::ui

namespace tarvel {

// The sheets the reading pane opens belong to the preferences and the account editors, which sit above the
// article viewer: the program installs their makers at launch (tests install their own). A maker left empty opens
// nothing. Thread: main.
struct ArticlePaneSheets {
    using Form = std::shared_ptr<forms::FormViewController>;

    // The compact reading preferences, and the reading aid's settings.
    std::function<Form()> readingPreferences;
    std::function<Form()> readingAidPreferences;
    // The account's feeds that open in Reader View, the article's own feed first when there is one.
    std::function<Form(std::shared_ptr<User> user, std::optional<std::string> stickyStreamId)> readerViewFeeds;
    // Presents the tag editor of the article as a sheet over the controller, against the view.
    std::function<void(ui::ViewController& from, std::shared_ptr<ui::View> anchor, const std::string& itemId)>
        tagEditor;

    static const ArticlePaneSheets& installed();
    // Replaces every maker; to change one, install a copy of installed() with that one set.
    static void install(ArticlePaneSheets sheets);
};

} // namespace tarvel
