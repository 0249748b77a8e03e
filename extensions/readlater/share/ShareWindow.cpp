/*
 * Runs one share from the shown window to the report through its completion. create() builds the
 * widgets, then offers a tag or starts the save at once; save() hands the context to
 * ReadLaterWriter, whose answers hop to the main queue, and didSave() shows the outcome before
 * finish() reports it after a pause. m_state gates save(), cancel() and didSave(), and the step
 * that takes m_completion first ends the share. GTK and queue callbacks find the window through
 * weak pointers, so it may go while they are pending. With a picture path set, the report of a
 * visible window also waits for the last state's picture.
 */
#include "extensions/readlater/share/ShareWindow.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include <gtk/gtk.h>

#include "extensions/readlater/ReadLaterMessages.h"
#include "extensions/readlater/ReadLaterWriter.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/TextScanner.h"

extern "C" void tarvel_share_register_resource(void);

namespace tarvel::ext {
namespace {

// What the window says for a share that holds no web link.
constexpr std::string_view kNoLinkToSave = platform::localizable(
    "No link to save: share or copy a link that begins with http:// or https://, then try again.");

constexpr const char* kIconName = "com.tarvelapp.Tarvel.ShareLater-symbolic";
constexpr const char* kIconResourcePath = "/com/tarvelapp/Tarvel/ShareLater/icons";
// The symbolic icon takes the widget's colour: the success and failure tints.
constexpr const char* kStyle = ".tarvel-share-icon.saved { color: rgb(121, 183, 86); }\n"
                               ".tarvel-share-icon.failed { color: rgb(207, 71, 69); }\n";

// The picture's fixed points, which the program's tests probe: the icon's square at the sheet's margin.
constexpr int kMargin = 18;
// In a left-to-right layout the icon covers 18 to 66 (18 + 48) on both axes of the picture, which
// begins at the content's corner.
constexpr int kIconSize = 48;

using WeakWindow = std::weak_ptr<ShareWindow>;

// Null once the window's last owner has let go. The returned pointer keeps the window alive while
// a handler runs, even if the handler completes the request.
std::shared_ptr<ShareWindow> windowFrom(gpointer data) {
    return static_cast<WeakWindow*>(data)->lock();
}

void freeWeakWindow(gpointer data) {
    delete static_cast<WeakWindow*>(data);
}

// Each connection owns a WeakWindow of its own, freed when the handler is disconnected or the
// instance goes. A strong pointer would make a cycle: the window owns the widget, the widget's
// handler would own the window, and the destructor would never run.
void connectWeak(gpointer instance, const char* signal, GCallback callback, const WeakWindow& weak) {
    g_signal_connect_data(
        instance, signal, callback, new WeakWindow(weak), [](gpointer data, GClosure*) { freeWeakWindow(data); },
        GConnectFlags{});
}

void installStyle() {
    // A static local, so the resource and the style are installed once per process however many
    // windows are built. The display must be open by now.
    static const bool installed = [] {
        tarvel_share_register_resource();
        GdkDisplay* display = gdk_display_get_default();
        gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), kIconResourcePath);
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kStyle, -1);
        gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The display keeps its own reference to the provider.
        g_object_unref(css);
        return true;
    }();
    (void)installed;
}

GtkWidget* leftAlignedLabel(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The window keeps its size: long texts wrap or shorten instead of widening it.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    return label;
}

GtkWidget* tagEntry(GtkWidget* comboBox) {
    return gtk_combo_box_get_child(GTK_COMBO_BOX(comboBox));
}

} // namespace

// build() cannot move into the constructor: it calls weak_from_this(), which is empty until a
// shared_ptr owns the object. The window is presented last, so its first frame already shows the
// chooser or the running save.
std::shared_ptr<ShareWindow> ShareWindow::create(std::shared_ptr<ExtensionContext> context, Completion completion) {
    auto window = std::make_shared<ShareWindow>(std::move(context), std::move(completion));
    window->build();
    window->viewDidLoad();
    gtk_window_present(GTK_WINDOW(window->m_window));
    return window;
}

ShareWindow::ShareWindow(std::shared_ptr<ExtensionContext> context, Completion completion)
    : m_context(std::move(context)), m_completion(std::move(completion)) {
}

// GTK holds a reference to each toplevel window, so it has to be destroyed explicitly; the child
// widgets go with it.
ShareWindow::~ShareWindow() {
    if (m_window)
        gtk_window_destroy(GTK_WINDOW(m_window));
}

void ShareWindow::build() {
    installStyle();
    const WeakWindow weak = weak_from_this();
    m_window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(m_window), platform::localizedString("Save Link to Read Later").c_str());
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);

    // The content holds the sheet with its margins, so the window's picture has them too.
    m_content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(m_window), m_content);
    GtkWidget* sheet = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    // The request leaves out the margins, so the content is at least 420 + 2 * 18 = 456 wide.
    gtk_widget_set_size_request(sheet, 420, -1);
    gtk_widget_set_margin_top(sheet, kMargin);
    gtk_widget_set_margin_bottom(sheet, kMargin);
    gtk_widget_set_margin_start(sheet, kMargin);
    gtk_widget_set_margin_end(sheet, kMargin);
    gtk_box_append(GTK_BOX(m_content), sheet);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    m_icon = gtk_image_new_from_icon_name(kIconName);
    gtk_image_set_pixel_size(GTK_IMAGE(m_icon), kIconSize);
    gtk_widget_add_css_class(m_icon, "tarvel-share-icon");
    // Stays beside the first line when a long message wraps.
    gtk_widget_set_valign(m_icon, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(header), m_icon);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(texts, TRUE);
    m_label = leftAlignedLabel(platform::localizedString("Save Link to Read Later").c_str());
    gtk_label_set_wrap(GTK_LABEL(m_label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(m_label), PANGO_WRAP_WORD_CHAR);
    PangoAttrList* bold = pango_attr_list_new();
    pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(m_label), bold);
    pango_attr_list_unref(bold);
    m_urlLabel = leftAlignedLabel("");
    // Shortened in the middle, so both the start and the end of a long address stay readable.
    gtk_label_set_ellipsize(GTK_LABEL(m_urlLabel), PANGO_ELLIPSIZE_MIDDLE);
    gtk_widget_add_css_class(m_urlLabel, "dim-label");
    gtk_box_append(GTK_BOX(texts), m_label);
    gtk_box_append(GTK_BOX(texts), m_urlLabel);
    gtk_box_append(GTK_BOX(header), texts);
    gtk_box_append(GTK_BOX(sheet), header);

    m_tagView = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Shown only by viewDidLoad() when a tag is to be chosen. The entry exists either way, so
    // save() can read it without asking; unshown, it is empty and gives no tag.
    gtk_widget_set_visible(m_tagView, FALSE);
    m_tagPopUpButton = gtk_combo_box_text_new_with_entry();
    gtk_widget_set_hexpand(m_tagPopUpButton, TRUE);
    // The writer refuses longer tags; the entry does not take them in the first place.
    gtk_entry_set_max_length(GTK_ENTRY(tagEntry(m_tagPopUpButton)),
                             static_cast<int>(ReadLaterWriter::kMaximumTagCharacters));
    gtk_box_append(GTK_BOX(m_tagView), m_tagPopUpButton);
    gtk_box_append(GTK_BOX(sheet), m_tagView);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    m_progressIndicator = gtk_spinner_new();
    gtk_widget_set_visible(m_progressIndicator, FALSE);
    gtk_box_append(GTK_BOX(buttons), m_progressIndicator);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The empty box takes up the spare width and pushes the buttons to the far end.
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(buttons), space);
    m_cancelButton = gtk_button_new_with_label(platform::localizedString("Cancel").c_str());
    gtk_box_append(GTK_BOX(buttons), m_cancelButton);
    m_saveButton = gtk_button_new_with_label(platform::localizedString("Save").c_str());
    gtk_widget_add_css_class(m_saveButton, "suggested-action");
    gtk_widget_set_sensitive(m_saveButton, FALSE); // only the chooser enables it
    gtk_box_append(GTK_BOX(buttons), m_saveButton);
    gtk_box_append(GTK_BOX(sheet), buttons);

    connectWeak(m_saveButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                    if (auto self = windowFrom(data))
                        self->save();
                }),
                weak);
    connectWeak(m_cancelButton, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                    if (auto self = windowFrom(data))
                        self->cancel();
                }),
                weak);
    // GTK's default answer to this signal destroys the window, which would leave m_window pointing
    // at a dead widget. TRUE stops that.
    connectWeak(m_window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                    if (auto self = windowFrom(data))
                        self->closeRequested();
                    return TRUE; // the window goes with this object
                }),
                weak);

    // In the capture phase, ahead of the tag entry, which would take Return for itself.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    // Each shortcut action gets its own WeakWindow, freed together with the action.
    const auto addKey = [&](const char* trigger, GtkShortcutFunc action) {
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger),
                             gtk_callback_action_new(action, new WeakWindow(weak), freeWeakWindow)));
    };
    // Handled before the focused widget sees the key, so Return saves even while Cancel has the
    // focus. Outside the choosing state FALSE passes the key on.
    addKey("Return|KP_Enter", [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        auto self = windowFrom(data);
        if (!self || self->m_state != State::choosing)
            return FALSE;
        self->save();
        return TRUE;
    });
    addKey("Escape", [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        auto self = windowFrom(data);
        if (!self || self->m_state != State::choosing)
            return FALSE;
        self->cancel();
        return TRUE;
    });
    // The window takes over the controller's reference, so there is nothing to release here.
    gtk_widget_add_controller(m_window, keys);
}

void ShareWindow::viewDidLoad() {
    gtk_label_set_text(GTK_LABEL(m_urlLabel), "");
    // Without the chooser the state is still loading, which save() accepts as a start; the Save
    // button then stays disabled throughout.
    if (!sharedGroupDefaults().boolValue(kReadLaterChooseTagOnSavingKey))
        return save();
    gtk_label_set_text(GTK_LABEL(m_label), platform::localizedString("Add to Read Later").c_str());
    gtk_label_set_text(GTK_LABEL(m_urlLabel), platform::localizedString("Choose a tag…").c_str());
    gtk_widget_set_visible(m_tagView, TRUE);
    for (const auto& tag : readLaterTags())
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_tagPopUpButton), tag.c_str());
    gtk_widget_set_sensitive(m_saveButton, TRUE);
    // Once the window is up, which takes the focus for itself when it is shown.
    platform::MainQueue::async([weak = weak_from_this()] {
        // The user may have saved, cancelled or closed the window before this block runs, hence
        // both checks.
        auto self = weak.lock();
        if (self && self->m_state == State::choosing)
            gtk_widget_grab_focus(tagEntry(self->m_tagPopUpButton));
    });
    // From here on the Return and Escape shortcuts act, since they require the choosing state.
    showState(State::choosing);
}

void ShareWindow::save() {
    // Lets one save through: a second click or Return finds the state at saving and does nothing.
    if (m_state != State::loading && m_state != State::choosing)
        return;
    gtk_widget_set_visible(m_cancelButton, FALSE);
    gtk_label_set_text(GTK_LABEL(m_label), platform::localizedString("   Saving…").c_str());
    gtk_widget_set_visible(m_progressIndicator, TRUE);
    gtk_spinner_start(GTK_SPINNER(m_progressIndicator));
    gtk_widget_set_sensitive(m_tagPopUpButton, FALSE);
    gtk_widget_set_sensitive(m_saveButton, FALSE);
    // Set before the writer starts, because didSave() drops a report that does not find this
    // state.
    showState(State::saving);

    std::optional<std::string> tag;
    // Copied, because the trimmed view below points into this string and the entry owns the text
    // GTK returns. "  work " gives the tag "work"; blanks alone give no tag.
    const std::string typed = gtk_editable_get_text(GTK_EDITABLE(tagEntry(m_tagPopUpButton)));
    if (const auto trimmed = platform::TextScanner::trimmingWhitespace(typed); !trimmed.empty())
        tag = std::string(trimmed);

    // Held in a member so that the writer outlives this call. The tag and the URL handler are set
    // before saveFromContext(), so both are in place by its first answer.
    m_readLater = ReadLaterWriter::create(m_context);
    m_readLater->setTag(std::move(tag));
    // The URL is copied into the block, since the reference need not outlast the call, and the
    // label is touched only on the main queue.
    m_readLater->setURLHandler([weak = weak_from_this()](const std::string& url) {
        platform::MainQueue::async([weak, url] {
            if (auto self = weak.lock())
                gtk_label_set_text(GTK_LABEL(self->m_urlLabel), url.c_str());
        });
    });
    m_readLater->saveFromContext([weak = weak_from_this()](bool success, std::optional<std::string> message) {
        platform::MainQueue::async([weak, success, message = std::move(message)] {
            if (auto self = weak.lock())
                self->didSave(success, message);
        });
    });
}

void ShareWindow::didSave(bool success, const std::optional<std::string>& message) {
    // Both ways on from here leave the saving state, so a second report would be dropped.
    if (m_state != State::saving)
        return;
    gtk_spinner_stop(GTK_SPINNER(m_progressIndicator));
    gtk_widget_set_visible(m_progressIndicator, FALSE);
    if (!success)
        return showError(message);
    gtk_label_set_text(GTK_LABEL(m_label), platform::localizedString("Saved!").c_str());
    gtk_widget_set_visible(m_saveButton, FALSE); // nothing is left to press
    tint("saved");
    // Comes before finish(), which reads m_state for the outcome and whose delayed block looks at
    // m_picturePending.
    showState(State::saved);
    finish();
}

void ShareWindow::showError(const std::optional<std::string>& message) {
    // Kept for finish(), which passes it to the completion; after a save it is still empty. A
    // missing message becomes an empty one.
    m_failureMessage = message.value_or("");
    // The writer's message is its English key; the reported outcome keeps it as it is. Its text for a share without
    // a link is the one the browser extension matches, so the window says here what to do instead.
    const std::string_view shown = m_failureMessage == kNoValidURL ? kNoLinkToSave : std::string_view(m_failureMessage);
    gtk_label_set_text(GTK_LABEL(m_label), platform::localizedString(shown).c_str());
    tint("failed");
    showState(State::failed);
    // The first of two pauses: finish() adds its own, so a failure is reported after 1.0 + 1.0 =
    // 2.0 seconds, a save after 1.0.
    platform::MainQueue::asyncAfter(kClosingDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->finish();
    });
}

void ShareWindow::finish() {
    // Taken out and emptied in one step, so that a later finish() or cancel() finds nothing to
    // call.
    auto completion = std::exchange(m_completion, nullptr);
    if (!completion)
        return;
    // A failed save is no saved one to a script: it completes as failed, after the same pause.
    const auto outcome = m_state == State::failed ? ShareOutcome::failed : ShareOutcome::saved;
    // The request is held for the pause, so it completes even when the window has gone meanwhile.
    platform::MainQueue::asyncAfter(kClosingDelay, [weak = weak_from_this(), completion = std::move(completion),
                                                    outcome, message = m_failureMessage] {
        auto complete = [completion, outcome, message] { completion(outcome, message); };
        // The last state is not drawn yet: the report is parked, and pictureDrawn() or
        // closeRequested() runs it, whichever comes first. With no picture due, or the window
        // gone, it runs at once.
        if (auto self = weak.lock(); self && self->m_picturePending) {
            self->m_afterPicture = std::move(complete);
            return;
        }
        complete();
    });
}

void ShareWindow::cancel() {
    if (m_state != State::choosing)
        return;
    const auto keep = shared_from_this(); // the completion may let the window go
    // Set directly rather than through showState(), so no picture of the cancelled state is
    // requested.
    m_state = State::cancelled;
    m_picturePending = false;
    gtk_widget_set_visible(m_window, FALSE);
    // Reported without a pause, as there is no outcome to read, and with an empty message.
    if (auto completion = std::exchange(m_completion, nullptr))
        completion(ShareOutcome::cancelled, "");
}

void ShareWindow::closeRequested() {
    if (m_state == State::choosing)
        return cancel();
    // The save goes on out of sight: the run still ends with its report.
    const auto keep = shared_from_this();
    gtk_widget_set_visible(m_window, FALSE);
    // A hidden window draws no further frame, so a report waiting for the picture would never run.
    // Clearing the flag keeps finish() from parking one, and the lines below release one already
    // parked.
    m_picturePending = false;
    if (auto complete = std::exchange(m_afterPicture, nullptr))
        complete();
}

// The name must be a class that kStyle colours. Both are removed first, so the icon carries one
// tint at a time.
void ShareWindow::tint(const char* state) {
    gtk_widget_remove_css_class(m_icon, "saved");
    gtk_widget_remove_css_class(m_icon, "failed");
    gtk_widget_add_css_class(m_icon, state);
}

// The state changes even when no picture is wanted. A picture is requested only of a visible
// window, since a hidden one would leave the flag set with no frame to clear it. Two states within
// one frame give one picture, of the later.
void ShareWindow::showState(State state) {
    m_state = state;
    if (m_picturePath.empty() || !gtk_widget_get_visible(m_window))
        return;
    m_picturePending = true;
    gtk_widget_queue_draw(m_window);
}

void ShareWindow::setPicturePath(std::filesystem::path path) {
    m_picturePath = std::move(path);
    // The clock exists once the window is realized, which create() brings about by presenting it;
    // call this afterwards.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(m_window);
    if (!clock)
        return;
    // After the paint: the frame's layout is done, so the picture shows the state as drawn.
    connectWeak(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                    if (auto self = windowFrom(data))
                        self->pictureDrawn();
                }),
                weak_from_this());
    // Enters the current state again: it was first shown before the path was known, so its picture
    // is requested now.
    showState(m_state);
}

void ShareWindow::pictureDrawn() {
    // The clock signals after each frame, including those of the turning spinner; only the first
    // after a state change is written.
    if (!m_picturePending)
        return;
    m_picturePending = false;
    writePicture();
    // Runs whether or not the picture could be written, so a bad path costs the picture but not
    // the report. The handler's own pointer keeps the window alive meanwhile.
    if (auto complete = std::exchange(m_afterPicture, nullptr))
        complete();
}

void ShareWindow::writePicture() {
    graphene_rect_t bounds{};
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(m_window));
    if (!renderer || !gtk_widget_compute_bounds(m_content, m_window, &bounds))
        return;
    // The whole window drawn, the content's rectangle kept: its background without the title bar.
    GdkPaintable* paintable = gtk_widget_paintable_new(m_window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Moves the content's corner to the origin: content at (0, 40) is shifted by (0, -40), and the
    // viewport below, starting at (0, 0), cuts off what lies above it.
    const graphene_point_t offset = GRAPHENE_POINT_INIT(-bounds.origin.x, -bounds.origin.y);
    gtk_snapshot_translate(snapshot, &offset);
    gdk_paintable_snapshot(paintable, snapshot, gdk_paintable_get_intrinsic_width(paintable),
                           gdk_paintable_get_intrinsic_height(paintable));
    g_object_unref(paintable);
    // This consumes the snapshot. The node is null when nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return;
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, bounds.size.width, bounds.size.height);
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    // Written aside and renamed, so that a reader never sees half a picture.
    const std::filesystem::path aside = m_picturePath.string() + ".part";
    // With an error code the rename reports failure instead of throwing, which must not happen
    // inside a GTK callback.
    std::error_code error;
    // The rename runs only if the PNG was saved; the comma then yields the error as the condition.
    // The aside file, such as "a.png.part" for "a.png", sits in the same directory, so the rename
    // replaces the old picture in one step.
    if (!gdk_texture_save_to_png(texture, aside.c_str()) ||
        (std::filesystem::rename(aside, m_picturePath, error), error))
        std::fprintf(stderr, "tarvel-share-later: cannot write %s\n", m_picturePath.c_str());
    g_object_unref(texture);
}

} // namespace tarvel::ext
