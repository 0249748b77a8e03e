#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvel::ui {

class Image;

// The desktop's general clipboard, plain text and pictures, over the default display's GdkClipboard. What the program
// puts on it stays offered while the program runs or until another program takes the clipboard. Without a display
// nothing is put and nothing is read. Thread: main.
class Pasteboard final {
public:
    static Pasteboard& general();

    // Offers nothing any more; a clipboard another program owns is left to it.
    void clearContents();
    // Replaces what the clipboard offers; false without a display.
    bool setString(const std::string& text);
    // Replaces what the clipboard offers by the picture (as PNG and the other image types GDK offers); false without
    // a display or pixels.
    bool setImage(const Image& image);
    // The clipboard's text, whoever offers it, handed over on main once it has arrived: none when it holds no text
    // or cannot be read. The completion runs exactly once.
    void readString(std::function<void(std::optional<std::string>)> completion);

private:
    Pasteboard() = default;
};

} // namespace tarvel::ui
