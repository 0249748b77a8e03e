#include "corekit/controls/CoreTextField.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <gtk/gtk.h>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageDrawing.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/EventTranslation.h"

namespace tarvel::corekit {
namespace {

// The UTF-16 length of the first `characters` characters of UTF-8 text (all of it for a negative count).
std::size_t utf16Offset(const char* text, long characters) {
    std::size_t units = 0;
    for (const char* p = text; *p && characters != 0; p = g_utf8_next_char(p), --characters)
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return units;
}

// Keys a field editor leaves to the chain: Return and keypad Enter, Escape, Tab and Shift-Tab.
bool leftToTheChain(const ui::Event& event) {
    if (event.characters.empty())
        return false;
    const char32_t key = event.characters.front();
    return key == U'\r' || key == 0x03 || key == U'\x1b' || key == U'\t' || key == 0x19;
}

// The CSS an entry and its GtkText need to look like the toolkit's text: no frame, padding or background of their
// own, the face's colours.
// The placeholder takes the secondary text colour, so an empty field never reads as one already filled in. Two
// points each side keep the caret inside the text's own drawing, which GTK clips: at the text's very end, as in a
// right-aligned field, it would fall on the edge and never show.
std::string styleSheet(const ui::Color& text, const ui::Color& placeholder, const ui::Color& selection,
                       const ui::Color& selected) {
    return "entry { background: none; border: none; box-shadow: none; outline: none; padding: 0; margin: 0;"
           " min-height: 0; }\n"
           "text { background: none; border: none; box-shadow: none; outline: none; padding: 0 2px; min-height: 0;"
           " color: " +
           cssRGBA(text) + "; caret-color: " + cssRGBA(text) +
           "; }\n"
           "text > placeholder { color: " +
           cssRGBA(placeholder) +
           "; }\n"
           "text selection { background-color: " +
           cssRGBA(selection) + "; color: " + cssRGBA(selected) + "; }\n";
}

} // namespace

std::optional<CoreTextFieldViewMode> coreTextFieldViewModeFromRaw(int raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<CoreTextFieldViewMode>(raw);
}

// The GTK side of an inner field: the last key press (Return's event for the chain) and the signal handlers.
struct CoreTextField::CoreNSTextField::Signals {
    static ui::Event& lastKeyPress() {
        static ui::Event event; // main: one focused GtkText at a time
        return event;
    }

    static gboolean onKeyPressed(GtkEventControllerKey* controller, unsigned keyval, unsigned keycode,
                                 GdkModifierType state, gpointer) {
        ui::PointerData pointer;
        pointer.gdkState = state;
        pointer.timeMs = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller));
        lastKeyPress() = ui::keyEvent(true, keyval, keycode, false, pointer);
        return false; // only watching: the GtkText and its input method take the key
    }

    static void onChanged(GtkEditable*, gpointer data) {
        auto owner = static_cast<CoreNSTextField*>(data)->owner();
        if (!owner || owner->isChangingText())
            return;
        if (auto delegate = owner->delegate())
            delegate->textFieldDidChange(*owner);
    }

    static bool shouldChange(CoreNSTextField& field, CoreTextFieldRange range, const std::string& replacement) {
        auto owner = field.owner();
        if (!owner || owner->isChangingText())
            return true;
        auto delegate = owner->delegate();
        return !delegate || delegate->textFieldShouldChangeCharactersIn(*owner, range, replacement);
    }

    static void onInsertText(GtkEditable* editable, const char* text, int length, int* position, gpointer data) {
        const std::size_t at = utf16Offset(gtk_editable_get_text(editable), *position);
        const std::string replacement(text, length < 0 ? std::strlen(text) : std::size_t(length));
        if (!shouldChange(*static_cast<CoreNSTextField*>(data), {at, 0}, replacement))
            g_signal_stop_emission_by_name(editable, "insert-text");
    }

    static void onDeleteText(GtkEditable* editable, int start, int end, gpointer data) {
        const char* text = gtk_editable_get_text(editable);
        const std::size_t from = utf16Offset(text, start);
        const std::size_t to = utf16Offset(text, end); // a negative end: to the end of the text
        if (to <= from)
            return;
        if (!shouldChange(*static_cast<CoreNSTextField*>(data), {from, to - from}, ""))
            g_signal_stop_emission_by_name(editable, "delete-text");
    }

    // Return: the control reports it, and then the key goes up the chain as any other field editor's would.
    static void onActivate(GtkWidget*, gpointer data) {
        auto& field = *static_cast<CoreNSTextField*>(data);
        const auto self = std::static_pointer_cast<CoreNSTextField>(field.shared_from_this());
        auto owner = field.owner();
        if (!owner || !owner->submit())
            return;
        auto window = self->window();
        if (!window || window->firstResponder() != self)
            return;
        ui::Event event = lastKeyPress();
        if (event.characters != U"\r" && event.characters != U"\x03")
            event = ui::keyEvent(true, GDK_KEY_Return, 36, false, {}); // activated without a key press seen
        ui::EventMonitor::AlreadyMonitored seen; // the host ran them when GTK offered the key to the text
        window->sendEvent(event);
    }
};

// An entry, not a bare GtkText: GTK 4.8 gives the bus a text's value and editing only through the entry around it
// (a password entry's as password text), and the entry passes its focus state on from its text.
CoreTextField::CoreNSTextField::CoreNSTextField(const std::shared_ptr<CoreTextField>& owner, ui::Rect frame)
    : CoreNSTextField(owner, frame, [] {
          GtkWidget* entry = gtk_entry_new();
          gtk_entry_set_has_frame(GTK_ENTRY(entry), false);
          return entry;
      }()) {
}

CoreTextField::CoreNSTextField::CoreNSTextField(const std::shared_ptr<CoreTextField>& owner, ui::Rect frame,
                                                GtkWidget* entry)
    : ui::HostedView(entry, frame), m_owner(owner) {
    GtkWidget* text = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(entry)));
    g_signal_connect(text, "changed", G_CALLBACK(Signals::onChanged), this);
    g_signal_connect(text, "insert-text", G_CALLBACK(Signals::onInsertText), this);
    g_signal_connect(text, "delete-text", G_CALLBACK(Signals::onDeleteText), this);
    g_signal_connect(entry, "activate", G_CALLBACK(Signals::onActivate), this); // the entry's passes its text's on
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(Signals::onKeyPressed), nullptr);
    gtk_widget_add_controller(text, keys);
}

CoreTextField::CoreNSTextField::~CoreNSTextField() {
    g_signal_handlers_disconnect_by_data(text(), this);
    g_signal_handlers_disconnect_by_data(widget(), this);
}

GtkText* CoreTextField::CoreNSTextField::text() const {
    return GTK_TEXT(gtk_editable_get_delegate(GTK_EDITABLE(widget())));
}

std::string CoreTextField::CoreNSTextField::stringValue() const {
    return gtk_editable_get_text(GTK_EDITABLE(widget()));
}

bool CoreTextField::CoreNSTextField::isSecure() const {
    return !gtk_text_get_visibility(text());
}

std::string CoreTextField::CoreNSTextField::accessibilityName() const {
    auto control = owner();
    std::string name = control ? control->accessibilityName() : std::string();
    if (name.empty())
        if (const char* placeholder = gtk_text_get_placeholder_text(text()))
            name = placeholder;
    return name;
}

unsigned CoreTextField::CoreNSTextField::accessibilityStates() const {
    auto control = owner();
    return control && !control->isEnabled() ? ui::AccessibilityState::disabled : 0;
}

bool CoreTextField::CoreNSTextField::acceptsFirstResponder() const {
    auto control = owner();
    return control && control->isEnabled();
}

bool CoreTextField::CoreNSTextField::becomeFirstResponder() {
    auto control = owner();
    if (!control)
        return false;
    const bool told = !control->isReplacingField();
    auto delegate = control->delegate();
    if (told && delegate && !delegate->textFieldShouldBeginEditing(*control))
        return false;
    ui::HostedView::becomeFirstResponder();
    if (told && delegate)
        delegate->textFieldDidBeginEditing(*control);
    return true;
}

bool CoreTextField::CoreNSTextField::resignFirstResponder() {
    auto control = owner();
    const bool told = control && !control->isReplacingField();
    auto delegate = control ? control->delegate() : nullptr;
    if (told && delegate && !delegate->textFieldShouldEndEditing(*control))
        return false;
    ui::HostedView::resignFirstResponder();
    if (told && delegate)
        delegate->textFieldDidEndEditing(*control);
    return true;
}

void CoreTextField::CoreNSTextField::keyDown(const ui::Event& event) {
    // What the GtkText left over (arrows up and down, F-keys, unbound chords) is still the text's.
    if (leftToTheChain(event))
        ui::HostedView::keyDown(event);
}

CoreTextField::CoreNSSecureTextField::CoreNSSecureTextField(const std::shared_ptr<CoreTextField>& owner, ui::Rect frame)
    : CoreNSTextField(owner, frame, gtk_password_entry_new()) {
    GtkText* text = this->text();
    gtk_text_set_visibility(text, false); // GTK then refuses to copy or cut it and keeps no undo history
    gtk_text_set_input_purpose(text, GTK_INPUT_PURPOSE_PASSWORD);
    gtk_text_set_input_hints(text, GtkInputHints(GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_PRIVATE));
}

std::shared_ptr<CoreTextField> CoreTextField::create(ui::Rect frame) {
    auto field = std::make_shared<CoreTextField>(frame);
    field->makeTextField();
    return field;
}

CoreTextField::CoreTextField(ui::Rect frame) : CoreControl(frame), m_font(fonts::textField()) {
    m_cssProvider = gtk_css_provider_new();
}

CoreTextField::~CoreTextField() {
    g_object_unref(m_cssProvider);
}

void CoreTextField::makeTextField() {
    const auto self = std::static_pointer_cast<CoreTextField>(shared_from_this());
    const ui::Rect frame(0, 0, bounds().width(), bounds().height());
    if (m_isSecureTextEntry)
        m_nsTextField = std::make_shared<CoreNSSecureTextField>(self, frame);
    else
        m_nsTextField = std::make_shared<CoreNSTextField>(self, frame);
    for (GtkWidget* widget : {m_nsTextField->widget(), GTK_WIDGET(m_nsTextField->text())})
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(m_cssProvider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    addSubview(m_nsTextField);
    setEnabled(isEnabled());
    applyStyle();
    layout();
}

void CoreTextField::setSecureTextEntry(bool secure) {
    if (secure == m_isSecureTextEntry)
        return;
    m_isSecureTextEntry = secure;
    const std::string text = stringValue();
    const std::string placeholder = placeholderString();
    const auto old = m_nsTextField;
    auto window = this->window();
    const bool focused = window && old && window->firstResponder() == old;
    m_replacingField = true;
    if (focused)
        window->makeFirstResponder(window); // hands GTK's focus back before the old text leaves
    if (old)
        old->removeFromSuperview();
    makeTextField();
    setStringValue(text);
    setPlaceholderString(placeholder);
    if (focused)
        window->makeFirstResponder(m_nsTextField);
    m_replacingField = false;
}

std::string CoreTextField::stringValue() const {
    return m_nsTextField ? m_nsTextField->stringValue() : std::string();
}

void CoreTextField::setStringValue(const std::string& text) {
    if (!m_nsTextField)
        return;
    ++m_changingText;
    gtk_editable_set_text(GTK_EDITABLE(m_nsTextField->widget()), text.c_str());
    --m_changingText;
}

std::string CoreTextField::placeholderString() const {
    const char* placeholder = m_nsTextField ? gtk_text_get_placeholder_text(m_nsTextField->text()) : nullptr;
    return placeholder ? placeholder : "";
}

void CoreTextField::setPlaceholderString(const std::string& placeholder) {
    if (!m_nsTextField)
        return;
    GtkWidget* text = GTK_WIDGET(m_nsTextField->text());
    gtk_text_set_placeholder_text(GTK_TEXT(text), placeholder.empty() ? nullptr : placeholder.c_str());
    // The placeholder is a label of the field's own, made with its first text; a provider reaches only the widget
    // it is added to, so the label takes ours too.
    for (GtkWidget* child = gtk_widget_get_first_child(text); child; child = gtk_widget_get_next_sibling(child))
        if (std::string_view(gtk_widget_get_css_name(child)) == "placeholder" &&
            !g_object_get_data(G_OBJECT(child), "tarvel-styled")) {
            gtk_style_context_add_provider(gtk_widget_get_style_context(child), GTK_STYLE_PROVIDER(m_cssProvider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_set_data(G_OBJECT(child), "tarvel-styled", GINT_TO_POINTER(1));
        }
}

void CoreTextField::setInset(Inset inset) {
    m_inset = inset;
    layout();
}

void CoreTextField::setFont(fonts::FontRef font) {
    m_font = std::move(font);
    applyStyle();
    layout();
}

void CoreTextField::setTextColor(std::optional<ui::Color> color) {
    m_textColor = std::move(color);
    applyStyle();
}

void CoreTextField::setEnabled(bool enabled) {
    CoreControl::setEnabled(enabled);
    if (!m_nsTextField)
        return;
    GtkWidget* text = m_nsTextField->widget();
    if (!enabled)
        if (auto window = this->window(); window && window->firstResponder() == m_nsTextField)
            window->makeFirstResponder(window);
    gtk_editable_set_editable(GTK_EDITABLE(text), enabled);
    // Not selectable either: GTK neither focuses nor picks it.
    gtk_widget_set_can_focus(text, enabled);
    gtk_widget_set_can_target(text, enabled);
}

bool CoreTextField::submit() {
    const auto self = std::static_pointer_cast<CoreTextField>(shared_from_this());
    if (auto delegate = this->delegate(); delegate && !delegate->textFieldShouldReturn(*this))
        return false;
    sendActions(Event::editingDidEndOnExit);
    return true;
}

void CoreTextField::textFieldDidBecomeFirstResponder() {
    if (auto delegate = this->delegate())
        delegate->textFieldDidBecomeFirstResponder(*this);
}

void CoreTextField::textFieldDidResignFirstResponder() {
    if (auto delegate = this->delegate())
        delegate->textFieldDidResignFirstResponder(*this);
}

void CoreTextField::layout() {
    CoreControl::layout();
    if (!m_font || !m_nsTextField)
        return;
    const ui::Rect line = stackedTextRect({m_font}, std::nullopt, bounds());
    // 5 more than the line: GTK's text keeps its descenders and caret inside its own allocation.
    m_nsTextField->setFrame(ui::Rect(line.minX() + m_inset.left, std::round(line.minY()),
                                     line.width() - (m_inset.left + m_inset.right), line.height() + 5));
}

void CoreTextField::resizeSubviewsWithOldSize(ui::Size oldSize) {
    CoreControl::resizeSubviewsWithOldSize(oldSize);
    layout();
}

void CoreTextField::faceDidChange() {
    CoreControl::faceDidChange();
    applyStyle();
}

void CoreTextField::viewDidMoveToWindow() {
    CoreControl::viewDidMoveToWindow();
    applyStyle();
}

void CoreTextField::setTextAlignment(TextAlignment alignment) {
    m_textAlignment = alignment;
    applyStyle();
}

void CoreTextField::applyStyle() {
    if (!m_nsTextField)
        return;
    const float xalign = m_textAlignment == TextAlignment::right    ? 1.0f
                         : m_textAlignment == TextAlignment::center ? 0.5f
                                                                    : 0.0f;
    gtk_editable_set_alignment(GTK_EDITABLE(m_nsTextField->widget()), xalign);
    const auto face = this->face();
    const ui::Color text = m_textColor ? *m_textColor : face ? face->title : ui::Color::black();
    const ui::Color selection = face ? face->cell.selectedBackground.emphasized.color : ui::Color::black();
    const ui::Color selectedText = face ? face->cell.title.selected : ui::Color::white();
    const ui::Color placeholder = face ? face->text : ui::Color::grey(0.5);
    const std::string css = styleSheet(text, placeholder, selection, selectedText);
    gtk_css_provider_load_from_data(m_cssProvider, css.c_str(), -1);
    if (m_font) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_font_desc_new(m_font->description()));
        gtk_text_set_attributes(m_nsTextField->text(), attributes);
        pango_attr_list_unref(attributes);
    }
}

} // namespace tarvel::corekit
