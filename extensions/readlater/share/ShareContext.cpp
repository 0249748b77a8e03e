/*
 * Turns the program's arguments into one request whose attachments answer with text through
 * completions. An argument answers at once from its stored string, while standard input and the
 * clipboard feed one asynchronous chain: readMore asks for a chunk, chunkArrived appends it and
 * asks again or stops, and endRead checks the whole and answers. A BoundedRead carries the chain's
 * state, with one owner at a time, and travels through GIO as a raw pointer. The chain moves only
 * while the main loop runs.
 */
#include "extensions/readlater/share/ShareContext.h"

#include <functional>
#include <optional>
#include <utility>

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "platform/http/URL.h"
#include "platform/text/TextScanner.h"

namespace tarvel::ext {
namespace {

using TextCompletion = std::function<void(std::optional<std::string>)>;

// An argument as it was given.
class ArgumentAttachment final : public ItemProvider {
public:
    ArgumentAttachment(std::string value, bool isURL) : m_value(std::move(value)), m_isURL(isURL) {}
    bool canLoadURL() const override { return m_isURL; }
    bool canLoadText() const override { return true; }
    void loadURL(TextCompletion completion) override {
        completion(m_isURL ? std::optional<std::string>(m_value) : std::nullopt);
    }
    void loadText(TextCompletion completion) override { completion(m_value); }

private:
    const std::string m_value;
    const bool m_isURL;
};

// One stream read to its end on the main loop, handed from one of GIO's callbacks to the next.
struct BoundedRead {
    // Takes over the caller's reference to the stream without adding one; the destructor drops it,
    // so a copy would drop it twice.
    BoundedRead(GInputStream* adopted, TextCompletion toCall) : stream(adopted), completion(std::move(toCall)) {}
    ~BoundedRead() { g_object_unref(stream); }
    BoundedRead(const BoundedRead&) = delete;
    BoundedRead& operator=(const BoundedRead&) = delete;

    GInputStream* stream;
    std::string bytes;
    TextCompletion completion;
};

void endRead(std::unique_ptr<BoundedRead> read, bool reachedEnd) {
    std::optional<std::string> text;
    // The validation is given a length, so a NUL byte inside the text fails it too. An empty
    // stream passes and answers with an empty string, not with nothing.
    if (reachedEnd && read->bytes.size() <= kMaximumShareInputBytes &&
        g_utf8_validate(read->bytes.data(), static_cast<gssize>(read->bytes.size()), nullptr))
        text = std::string(platform::TextScanner::trimmingWhitespace(read->bytes));
    auto completion = std::move(read->completion);
    read.reset(); // the stream closes here, before the answer, which may end the run
    completion(std::move(text));
}

void readMore(std::unique_ptr<BoundedRead> read);

void chunkArrived(GObject* source, GAsyncResult* result, gpointer data) {
    // Owned again from here, so each return below frees the read or hands it on.
    std::unique_ptr<BoundedRead> read(static_cast<BoundedRead*>(data));
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    // No chunk means a failed read; the end of the stream comes as a chunk of size zero instead.
    if (!chunk) {
        g_error_free(error);
        return endRead(std::move(read), false);
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size > 0)
        read->bytes.append(bytes, size);
    g_bytes_unref(chunk);
    if (size == 0)
        return endRead(std::move(read), true);
    if (read->bytes.size() > kMaximumShareInputBytes)
        return endRead(std::move(read), false);
    readMore(std::move(read));
}

// With 65536 bytes held, the bound itself, this asks for 1 more: if it comes, 65537 is over the
// bound and the text is refused; if none comes, the text fits exactly. The request is never 0,
// which would look like the end, because chunkArrived stops once the bound is passed.
void readMore(std::unique_ptr<BoundedRead> read) {
    // At most one byte past the bound: a longer text is known as such without reading the rest of it.
    const gsize wanted = kMaximumShareInputBytes + 1 - read->bytes.size();
    // Fetched before the call: arguments are evaluated in no fixed order, and release() may empty
    // the pointer first.
    GInputStream* stream = read->stream;
    g_input_stream_read_bytes_async(stream, wanted, G_PRIORITY_DEFAULT, nullptr, chunkArrived, read.release());
}

class FileTextAttachment final : public ItemProvider {
public:
    explicit FileTextAttachment(int descriptor) : m_descriptor(descriptor) {}
    bool canLoadURL() const override { return false; }
    bool canLoadText() const override { return true; }
    void loadURL(TextCompletion completion) override { completion(std::nullopt); }
    void loadText(TextCompletion completion) override {
        readMore(std::make_unique<BoundedRead>(g_unix_input_stream_new(m_descriptor, FALSE), std::move(completion)));
    }

private:
    const int m_descriptor;
};

void clipboardArrived(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TextCompletion> completion(static_cast<TextCompletion*>(data));
    GError* error = nullptr;
    GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, &error);
    if (!stream) {
        g_error_free(error);
        return (*completion)(std::nullopt);
    }
    readMore(std::make_unique<BoundedRead>(stream, std::move(*completion)));
}

class ClipboardTextAttachment final : public ItemProvider {
public:
    bool canLoadURL() const override { return false; }
    bool canLoadText() const override { return true; }
    void loadURL(TextCompletion completion) override { completion(std::nullopt); }
    void loadText(TextCompletion completion) override {
        GdkDisplay* display = gdk_display_get_default();
        if (!display)
            return completion(std::nullopt);
        // A stream rather than GDK's text read, which would take in whatever size the owner offers.
        static const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", nullptr};
        // GDK prefers the types listed first. The completion crosses the C callback on the heap,
        // and clipboardArrived frees it.
        gdk_clipboard_read_async(gdk_display_get_clipboard(display), kTextTypes, G_PRIORITY_DEFAULT, nullptr,
                                 clipboardArrived, new TextCompletion(std::move(completion)));
    }
};

} // namespace

std::shared_ptr<ItemProvider> fileTextAttachment(int descriptor) {
    return std::make_shared<FileTextAttachment>(descriptor);
}

std::shared_ptr<ItemProvider> clipboardTextAttachment() {
    return std::make_shared<ClipboardTextAttachment>();
}

// Only lists the attachments, in the order of the arguments; reading starts when one is loaded. An
// empty string still counts as an argument, so it keeps the clipboard out.
std::shared_ptr<ExtensionContext> makeShareContext(const std::vector<std::string>& arguments) {
    ExtensionItem item;
    if (arguments.empty())
        item.attachments.push_back(clipboardTextAttachment());
    for (const auto& argument : arguments) {
        if (argument == "-")
            item.attachments.push_back(fileTextAttachment(STDIN_FILENO));
        else
            item.attachments.push_back(
                std::make_shared<ArgumentAttachment>(argument, platform::URL::make(argument).has_value()));
    }
    auto context = std::make_shared<ExtensionContext>();
    context->inputItems.push_back(std::move(item));
    return context;
}

} // namespace tarvel::ext
