#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::lists {

// The clipboard as the sidebar reads it: the desktop's in the program, a fake in tests.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text, handed over once on main: none when it holds no text.
    virtual void readString(std::function<void(std::optional<std::string>)> completion) = 0;
};

// What the sidebar opens or reaches outside the lists, installed by the program at launch (tests install fakes).
// Thread: main.
struct SidebarServices {
    using Editor =
        std::function<void(ui::ViewController& from, const std::string& userId, const std::string& streamId)>;

    // The subscription and folder editors, presented animated from the controller.
    Editor subscriptionEditor;
    Editor folderEditor;
    std::shared_ptr<Clipboard> clipboard;
    // Saves a link to the read-later list, showing it in the tag chooser and, with alwaysAsks, asking for tags
    // whatever the setting says; none: the read-later account's own save.
    std::function<void(const std::string& link, bool showsLink, bool alwaysAsks)> saveReadLaterLink;

    static const SidebarServices& installed();
    static void install(SidebarServices services);
};

} // namespace tarvel::lists
