#include "platform/ui/gtk/Pasteboard.h"

#include <memory>

#include <gtk/gtk.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/gtk/ImageTexture.h"

namespace tarvel::ui {
namespace {

using Completion = std::function<void(std::optional<std::string>)>;

GdkClipboard* defaultClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

void textArrived(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Completion> completion(static_cast<Completion*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    std::optional<std::string> value;
    if (text)
        value = std::string(text);
    g_free(text);
    if (error)
        g_error_free(error);
    (*completion)(std::move(value));
}

} // namespace

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

void Pasteboard::clearContents() {
    TARVEL_UI_ASSERT_MAIN();
    GdkClipboard* clipboard = defaultClipboard();
    if (clipboard && gdk_clipboard_is_local(clipboard))
        gdk_clipboard_set_content(clipboard, nullptr);
}

bool Pasteboard::setString(const std::string& text) {
    TARVEL_UI_ASSERT_MAIN();
    GdkClipboard* clipboard = defaultClipboard();
    if (!clipboard)
        return false;
    gdk_clipboard_set_text(clipboard, text.c_str());
    return true;
}

bool Pasteboard::setImage(const Image& image) {
    TARVEL_UI_ASSERT_MAIN();
    GdkClipboard* clipboard = defaultClipboard();
    auto texture = textureOfImage(image);
    if (!clipboard || !texture)
        return false;
    gdk_clipboard_set_texture(clipboard, texture.get());
    return true;
}

void Pasteboard::readString(Completion completion) {
    TARVEL_UI_ASSERT_MAIN();
    GdkClipboard* clipboard = defaultClipboard();
    if (!clipboard) {
        // Later, as a read would answer: a caller may hold a lock or be half-way through its own state.
        platform::MainQueue::async([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    gdk_clipboard_read_text_async(clipboard, nullptr, textArrived, new Completion(std::move(completion)));
}

} // namespace tarvel::ui
