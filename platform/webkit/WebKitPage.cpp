/*
 * Wraps one WebKitGTK web view as a WebPage: requests go down as calls on the view, and the view's
 * signals come back up as the owner's callbacks. create builds the view, stores the page's address
 * on it and connects the signals; the destructor undoes this before it lets go of the view, since
 * neither the address nor the signal handlers own the page. Script results arrive later through a
 * Pending record that answer consumes. Menus make a round trip from WebKit's form to the toolkit's
 * and back, with the owner's changes made in between.
 */
#include "platform/webkit/WebKitPage.h"

#include <set>
#include <utility>

#include <cairo.h>
#include <gtk/gtk.h>

#include "platform/support/Log.h"
#include "platform/ui/ContextMenuRequest.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gtk/EventTranslation.h"
#include "platform/ui/gtk/KeyTranslation.h"
#include "platform/webkit/WebContext_Native.h"
#include "platform/webkit/WebKitLate.h"

namespace tarvel::platform {

namespace {

// Names the slot on the GObject of the view that holds the page's address. create fills it, the
// destructor empties it and forWidget reads it, so the three must agree on this key.
constexpr const char* kPageKey = "tarvel-web-page";

// Takes over the GError and frees it. A null error is allowed and gives code 0 with an empty
// detail, so a failed call without an error still yields a usable message.
Error jsError(GError* error, const char* what) {
    Error result{
        .domain = "WebKit", .code = error ? error->code : 0, .message = what, .detail = error ? error->message : ""};
    // Freed after the result is built, because the code and the detail are read out of it above.
    if (error)
        g_error_free(error);
    return result;
}

// WebKit drops the context of script results a second after the last one and builds a new virtual machine for the
// next; tearing one down runs library code that the undefined-behaviour checker rejects, and the rebuild costs time.
// The first context met is kept for the program's life.
void keepScriptContext(JSCValue* value) {
    // Shared by every page: the first value from any of them fixes the context, and later values
    // leave it alone. The reference taken below has no matching release.
    static JSCContext* kept = nullptr;
    if (!kept && value)
        kept = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
}

// Both script results and script messages pass through here. Undefined, a null pointer and a value
// without a JSON form give a successful JSON null, so a caller can't tell them from a script that
// returned null. Just text that fails to parse gives an error.
Result<nlohmann::json> jsonOfValue(JSCValue* value) {
    keepScriptContext(value);
    if (!value || jsc_value_is_undefined(value))
        return nlohmann::json();
    char* text = jsc_value_to_json(value, 0);
    if (!text)
        return nlohmann::json(); // functions and other values JSON has no form for
    // With exceptions off, bad text gives a discarded value, which becomes the error below. A
    // throw here would unwind through the C frames of the GLib callback that called us. The text
    // is released before the check, so both outcomes free it.
    auto json = nlohmann::json::parse(text, nullptr, false);
    g_free(text);
    if (json.is_discarded())
        return fail(Error{.domain = "WebKit", .code = 1, .message = "The script's value is not JSON."});
    return json;
}

// Scalars go to WebKit as GVariants, which it turns into script values; it takes no nested containers, so arrays,
// objects and null travel as one JSON text that a prologue parses into variables of their names. Either way no
// argument becomes script text.
constexpr const char* kStructuredArguments = "__tarvelArguments";

// Decides which argument names may be written into script text. Only ASCII letters, digits,
// underscore and dollar pass: "item2" is accepted, while "2item", "a-b" and the empty name are
// not. Names that begin with the reserved prefix are refused, so no argument can collide with
// kStructuredArguments.
bool isIdentifier(const std::string& name) {
    if (name.empty() || name.starts_with("__tarvel"))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        // A digit is accepted from the second character on. For "2item" the test fails at i = 0,
        // while for "item2" the digit comes at i = 4.
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Returns a floating variant, or null for a value that is not a scalar. functionCall relies on
// that null to send the value by the JSON route, so a JSON null goes that way as well.
GVariant* scalarVariant(const nlohmann::json& json) {
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return g_variant_new_boolean(json.get<bool>());
    // JSON keeps signed and unsigned integers apart, and each has its own case so that the full
    // 64-bit range of either fits. A parsed -1 arrives here, while a parsed 7 arrives at the
    // unsigned case.
    case nlohmann::json::value_t::number_integer:
        return g_variant_new_int64(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        return g_variant_new_uint64(json.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
        return g_variant_new_double(json.get<double>());
    case nlohmann::json::value_t::string:
        return g_variant_new_string(json.get_ref<const std::string&>().c_str());
    default:
        return nullptr;
    }
}

// The script text and its arguments belong together: the body may start with lines that read an
// argument which functionCall added, so neither may be used with another call's half.
struct FunctionCall {
    std::string body;
    GVariant* arguments; // floating
};

// For the arguments {"a": 1, "b": {"x": 2}}, a becomes a variant of its own. The value of b is
// collected, sent as the text {"b":{"x":2}}, and the body gains two lines in front: one that
// parses this text, and one that declares b from it. The body then uses a and b in the same way.
Result<FunctionCall> functionCall(const std::string& body, const nlohmann::json& arguments) {
    // Null means no arguments. An array or a bare scalar has no names to bind, so it is refused
    // before the builder is started and nothing needs clearing.
    if (!arguments.is_null() && !arguments.is_object())
        return fail(Error{.domain = "WebKit", .code = 2, .message = "The arguments are not an object."});
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    nlohmann::json structured = nlohmann::json::object();
    std::string prologue;
    if (arguments.is_object())
        for (const auto& [name, value] : arguments.items()) {
            if (!isIdentifier(name)) {
                // The builder holds the entries added so far in allocated memory, and this path
                // leaves without ending it, so it has to be cleared here.
                g_variant_builder_clear(&builder);
                return fail(Error{
                    .domain = "WebKit", .code = 2, .message = "An argument's name is no identifier.", .detail = name});
            }
            // The builder takes over the floating scalar, so it isn't released here. The loop must
            // then move on: a name that was both a parameter and declared with let in the body
            // would be a syntax error.
            if (GVariant* scalar = scalarVariant(value)) {
                g_variant_builder_add(&builder, "{sv}", name.c_str(), scalar);
                continue;
            }
            structured[name] = value;
            // The name stands both as a variable and inside quotes without escaping. That works
            // because isIdentifier has admitted no quote, backslash or space.
            prologue += "let " + name + " = " + kStructuredArguments + "[\"" + name + "\"];\n";
        }
    // When each argument is a scalar, neither the extra argument nor the prologue is added, and
    // the body goes out unchanged.
    if (!structured.empty()) {
        // Bytes that are not valid UTF-8 are replaced while dumping. The default handling would
        // throw, and a GVariant string has to be valid UTF-8.
        const std::string text = structured.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        g_variant_builder_add(&builder, "{sv}", kStructuredArguments, g_variant_new_string(text.c_str()));
        // The parse line goes in front of the declarations because each of them indexes the parsed
        // object. It reuses the parameter's own name, which holds the text before this line and
        // the object after it.
        prologue = std::string(kStructuredArguments) + " = JSON.parse(" + kStructuredArguments + ");\n" + prologue;
    }
    // Lines in front of the body shift the positions a script error reports: with two structured
    // arguments there are three, so the body's first line is the fourth of the text sent.
    return FunctionCall{prologue + body, g_variant_builder_end(&builder)};
}

// One is allocated for each script call and handed to WebKit as plain user data. The page is held
// weakly, so a slow script does not keep a closed page alive.
struct Pending {
    std::weak_ptr<WebKitPage> page;
    WebPage::JsonCallback callback;
};

// Takes the pending call, the value and the error; a page gone since the call hears nothing.
void answer(Pending* data, JSCValue* value, GError* error, const char* what) {
    // Takes ownership at once, so that each way out below frees the record together with its
    // callback.
    std::unique_ptr<Pending> pending(data);
    // The finish functions return a reference that belongs to the caller. It is held until the end
    // of this function, so the value is still alive while jsonOfValue reads it.
    const ui::GObjectRef<JSCValue> owned(value);
    // Tests just whether the page still exists; the temporary reference is gone before the
    // callback runs. On this path nobody takes the error, so it is freed here, whereas below
    // jsError frees it.
    if (!pending->page.lock()) {
        if (error)
            g_error_free(error);
        return;
    }
    if (!value)
        return pending->callback(fail(jsError(error, what)));
    pending->callback(jsonOfValue(value));
}

// A navigation type without a case of its own is reported as other, so the result is defined for
// values this switch does not list.
NavigationAction::Type navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationAction::Type::linkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationAction::Type::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationAction::Type::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationAction::Type::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationAction::Type::formResubmitted;
    default:
        return NavigationAction::Type::other;
    }
}

// Shared by the policy handler and the create handler, so an owner sees a new window described
// alike in both. A missing request or address becomes an empty string.
NavigationAction navigationAction(WebKitNavigationAction* action, bool newWindow) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return NavigationAction{
        .uri = uri ? uri : "",
        .type = navigationType(webkit_navigation_action_get_navigation_type(action)),
        .isNewWindow = newWindow,
        .isUserGesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
        .modifierFlags = ui::keyModifierFlags(webkit_navigation_action_get_modifiers(action), 0),
        .mouseButton = static_cast<int>(webkit_navigation_action_get_mouse_button(action)),
    };
}

// toolkitMenu uses WebKit's stock action number as the tag of a toolkit item. This stops the build
// if the toolkit's tag for Copy and WebKit's number for it ever differ.
static_assert(ui::kContextMenuCopyTag == WEBKIT_CONTEXT_MENU_ACTION_COPY);

// A stock item of WebKit's menu, carried through the toolkit's menu unchanged.
struct StockItem {
    // This reference keeps the item alive when fillWebKitMenu empties the WebKit menu, which would
    // otherwise drop the item before it could be put back.
    ui::GObjectRef<WebKitContextMenuItem> item;
};

// Copies the menu item by item in order and calls itself for submenus. Except for separators, each
// entry carries its WebKit item as the represented object, which is how the way back recognises
// it.
std::shared_ptr<ui::Menu> toolkitMenu(WebKitContextMenu* menu) {
    auto result = ui::Menu::create();
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) {
            result->addItem(ui::MenuItem::separatorItem());
            continue;
        }
        GAction* action = webkit_context_menu_item_get_gaction(item);
        // An item without an action gets an empty title. The title matters to the toolkit side
        // alone, since the way back reuses the WebKit item itself with its own label.
        const char* label = action ? g_action_get_name(action) : nullptr; // WebKit keeps its labels to itself
        auto entry = ui::MenuItem::create(label ? label : "");
        entry->setTag(static_cast<int>(webkit_context_menu_item_get_stock_action(item)));
        entry->setRepresentedObject(std::make_shared<StockItem>(
            StockItem{ui::GObjectRef<WebKitContextMenuItem>(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)))}));
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
            entry->setSubmenu(toolkitMenu(submenu));
        result->addItem(entry);
    }
    return result;
}

// Writes the toolkit's menu back: WebKit's own items as they were, the others as actions that perform the item.
void fillWebKitMenu(WebKitContextMenu* menu, const ui::Menu& items, const std::vector<const void*>& stock) {
    // Emptied first because the menu is rebuilt in the toolkit's order: entries the owner moved
    // change place, and entries the owner took out are not added again.
    webkit_context_menu_remove_all(menu);
    for (const auto& entry : items.items()) {
        if (entry->isSeparatorItem()) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            continue;
        }
        const auto& object = entry->representedObject();
        // The address is compared before the cast below. An owner's item may carry a represented
        // object of another type, and treating that as a StockItem would read unrelated memory.
        if (object && std::find(stock.begin(), stock.end(), object.get()) != stock.end()) {
            auto* item = static_cast<StockItem*>(object.get())->item.get();
            // The existing WebKit submenu is refilled in place, so the item still points at it. An
            // owner's changes inside a WebKit submenu are kept in this way.
            if (entry->hasSubmenu())
                if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
                    fillWebKitMenu(submenu, *entry->submenu(), stock);
            webkit_context_menu_append(menu, WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
            continue;
        }
        // An owner's item with a submenu gets a new WebKit menu, filled before it is attached. Its
        // own action is not connected, since the item serves to open the submenu.
        if (entry->hasSubmenu()) {
            WebKitContextMenu* submenu = webkit_context_menu_new();
            fillWebKitMenu(submenu, *entry->submenu(), stock);
            webkit_context_menu_append(menu,
                                       webkit_context_menu_item_new_with_submenu(entry->title().c_str(), submenu));
            continue;
        }
        // Runs before the enabled state is read, so that what validation decides reaches the
        // action. The state is copied once; a later change of the toolkit item doesn't show in
        // this menu.
        entry->validate();
        GSimpleAction* action = g_simple_action_new("tarvel-menu-item", nullptr);
        g_simple_action_set_enabled(action, entry->isEnabled());
        // The handler's data is a shared pointer on the heap, freed when the signal connection
        // goes. It keeps the toolkit item alive after the request and its menu are gone, since the
        // user picks an entry later.
        g_signal_connect_data(
            action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                // A copy, because performing the item may tear down the menu and with it the
                // connection that owns the data.
                auto item = *static_cast<std::shared_ptr<ui::MenuItem>*>(data);
                item->performAction();
            }),
            new std::shared_ptr<ui::MenuItem>(entry),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ui::MenuItem>*>(data); },
            GConnectFlags(0));
        webkit_context_menu_append(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), entry->title().c_str(), nullptr));
        // Drops the reference from g_simple_action_new; the WebKit menu item keeps the action
        // alive from here on.
        g_object_unref(action);
    }
}

// Must run after toolkitMenu and before the owner sees the menu: at that moment each represented
// object is a StockItem, so the list tells WebKit's entries from those the owner adds.
void collectStock(const ui::Menu& menu, std::vector<const void*>& stock) {
    for (const auto& entry : menu.items()) {
        if (entry->representedObject())
            stock.push_back(entry->representedObject().get());
        if (entry->hasSubmenu())
            collectStock(*entry->submenu(), stock);
    }
}

// An empty string counts as absent, like null, so a request's optional addresses hold text
// whenever they are set.
std::optional<std::string> text(const char* value) {
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

// Data for one script message connection, freed with it. It stores the name rather than the
// callback, so each message looks up the current callback and finds nothing once the handler is
// removed.
struct HandlerRegistration {
    WebKitPage* page;
    std::string name;
};

// Holds what belongs to one view. The three controller pointers add no reference; they are kept
// because the destructor has to disconnect each controller separately.
struct WebKitPage::Native {
    WebKitWebView* view = nullptr; // one reference of ours
    ui::GObjectRef<WebKitUserContentManager> content;
    // Keyed by the name alone, so a page has one handler for a name: registering it again for
    // another world replaces the first. The world is stored because unregistering has to name the
    // same one.
    std::map<std::string, std::pair<std::string, gulong>> handlers; // name -> (world, signal id)
    std::map<std::string, MessageHandler> callbacks;
    GtkEventController* keys = nullptr;   // owned by the view
    GtkEventController* scroll = nullptr; // owned by the view
    GtkEventController* press = nullptr;  // owned by the view
    bool inScrollGesture = false;         // between scroll-begin and scroll-end: the deltas are the fingers'
    bool scrollBeginPending = false;      // the gesture's first deltas carry its began phase
    std::set<unsigned> heldKeys;          // hardware keycodes: a press of one already held is a repeat
    GtkWidget* widget() const { return GTK_WIDGET(view); }
};

// The page is complete only when this returns: the constructor leaves the view null, and the
// methods use it without a test. With relatedTo, the context passed in has to be that page's own,
// because serveScheme compares a page's context with the one a scheme was registered on.
std::shared_ptr<WebKitPage> WebKitPage::create(WebContext& context, const std::string& applicationVersion,
                                               WebKitPage* relatedTo) {
    auto page = std::shared_ptr<WebKitPage>(new WebKitPage(context));
    auto& native = *page->m_native;
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_user_agent_with_application_details(settings, "Tarvel", applicationVersion.c_str());
    if (context.kind() == WebContext::Kind::article) {
        // An article is a sanitised document the program lays out: painted on the processor, its web process holds
        // no GL context, shader programs or GPU tiles (about 80 MB under a software renderer), and it has no use for
        // WebGL. The picture is the same.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_enable_webgl(settings, FALSE);
    }
    native.content.reset(webkit_user_content_manager_new());
    auto& contextNative = context.native();
    // A related view takes its web context and network session from the other view and shares its
    // web process, so those properties are passed just for an unrelated one. Settings and content
    // manager are new in both cases, so scripts and handlers stay apart.
    auto* view =
        G_OBJECT(relatedTo ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relatedTo->m_native->view, "settings",
                                          settings, "user-content-manager", native.content.get(), nullptr)
                           : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contextNative.context.get(),
                                          "network-session", contextNative.session.get(), "settings", settings,
                                          "user-content-manager", native.content.get(), nullptr));
    g_object_unref(settings);
    // A new widget starts with a floating reference. Sinking it makes that reference ours, so the
    // view survives being taken out of its parent, until the destructor releases it.
    native.view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
    // A plain address without ownership, set before the signals are connected, so that forWidget
    // finds the page from the first load on.
    g_object_set_data(view, kPageKey, page.get());
    page->connectSignals();
    return page;
}

// Gives the page a share in its context. The page otherwise keeps a bare reference to it, which
// would dangle once the last other holder of a private context let go.
std::shared_ptr<WebKitPage> WebKitPage::create(std::shared_ptr<WebContext> context,
                                               const std::string& applicationVersion) {
    auto page = create(*context, applicationVersion);
    page->m_heldContext = std::move(context);
    return page;
}

WebKitPage::WebKitPage(WebContext& context) : m_context(context), m_native(std::make_unique<Native>()) {
}

// The view can outlive the page, because a parent widget or a running script call may still hold
// it. Whatever could lead from the view back to this object is therefore cut before our reference
// is dropped.
WebKitPage::~WebKitPage() {
    for (const auto& [name, registration] : m_native->handlers) {
        // These handlers carry a HandlerRegistration as their data, not the page, so disconnecting
        // by data below would miss them; the stored signal id is needed.
        g_signal_handler_disconnect(m_native->content.get(), registration.second);
        webkit_user_content_manager_unregister_script_message_handler(
            m_native->content.get(), name.c_str(), registration.first.empty() ? nullptr : registration.first.c_str());
    }
    g_signal_handlers_disconnect_by_data(m_native->view, this);
    // Controllers are objects of their own, so disconnecting from the view does not reach their
    // handlers. This has to come before the view is released, since the view owns them.
    g_signal_handlers_disconnect_by_data(m_native->keys, this);
    g_signal_handlers_disconnect_by_data(m_native->scroll, this);
    g_signal_handlers_disconnect_by_data(m_native->press, this);
    // From here forWidget returns null for this view. A scheme request arriving later is refused
    // by serveScheme, and one already being served reports no page.
    g_object_set_data(G_OBJECT(m_native->view), kPageKey, nullptr);
    g_object_unref(m_native->view);
}

// Null for a null widget, and for a widget that carries no page, so callers can pass whatever view
// a request names and test the result.
WebKitPage* WebKitPage::forWidget(GtkWidget* widget) {
    return widget ? static_cast<WebKitPage*>(g_object_get_data(G_OBJECT(widget), kPageKey)) : nullptr;
}

GtkWidget* WebKitPage::widget() const {
    return m_native->widget();
}

void WebKitPage::loadUri(const std::string& uri) {
    webkit_web_view_load_uri(m_native->view, uri.c_str());
}

void WebKitPage::loadHtml(const std::string& html, const std::string& baseUri) {
    // An empty base address becomes null, which lets WebKit load the text under its default
    // address, about:blank.
    webkit_web_view_load_html(m_native->view, html.c_str(), baseUri.empty() ? nullptr : baseUri.c_str());
}

void WebKitPage::reload() {
    webkit_web_view_reload(m_native->view);
}

void WebKitPage::stopLoading() {
    webkit_web_view_stop_loading(m_native->view);
}

bool WebKitPage::isLoading() const {
    return webkit_web_view_is_loading(m_native->view) != FALSE;
}

std::string WebKitPage::uri() const {
    const char* uri = webkit_web_view_get_uri(m_native->view);
    // WebKit returns null while nothing has been loaded; that must not reach the string
    // constructor, so it becomes the empty string. The title and user agent below are handled
    // alike.
    return uri ? uri : "";
}

double WebKitPage::estimatedProgress() const {
    return webkit_web_view_get_estimated_load_progress(m_native->view);
}

std::string WebKitPage::title() const {
    const char* title = webkit_web_view_get_title(m_native->view);
    return title ? title : "";
}

bool WebKitPage::canGoBack() const {
    return webkit_web_view_can_go_back(m_native->view) != FALSE;
}

bool WebKitPage::canGoForward() const {
    return webkit_web_view_can_go_forward(m_native->view) != FALSE;
}

void WebKitPage::goBack() {
    webkit_web_view_go_back(m_native->view);
}

void WebKitPage::goForward() {
    webkit_web_view_go_forward(m_native->view);
}

double WebKitPage::zoomLevel() const {
    return webkit_web_view_get_zoom_level(m_native->view);
}

std::string WebKitPage::userAgent() const {
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(m_native->view));
    return agent ? agent : "";
}

// Returns at once; the callback runs later from the main loop, and not at all if the page has gone
// by then. An empty world means the page's own. The length is passed along, so the script doesn't
// have to end in a zero byte.
void WebKitPage::evaluate(const std::string& script, const std::string& world, JsonCallback callback) {
    webkit_web_view_evaluate_javascript(
        m_native->view, script.data(), static_cast<gssize>(script.size()), world.empty() ? nullptr : world.c_str(),
        nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            answer(static_cast<Pending*>(data), value, error, "The script failed.");
        },
        new Pending{weak_from_this(), std::move(callback)});
}

// The text is the body of an asynchronous function, so it passes its result back with return, and
// a promise it returns is awaited before the callback runs.
void WebKitPage::callFunction(const std::string& body, const nlohmann::json& arguments, const std::string& world,
                              JsonCallback callback) {
    auto call = functionCall(body, arguments);
    // Refused arguments call the callback before this method returns, unlike a script's own
    // result. A caller has to be ready for both orders.
    if (!call)
        return callback(fail(call.error()));
    webkit_web_view_call_async_javascript_function(
        m_native->view, call->body.data(), static_cast<gssize>(call->body.size()), call->arguments,
        world.empty() ? nullptr : world.c_str(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            answer(static_cast<Pending*>(data), value, error, "The function failed.");
        },
        new Pending{weak_from_this(), std::move(callback)});
}

// A script runs in pages loaded after it was added, not in the one already shown. Values other
// than all frames and document start fall to the top frame and to document end.
void WebKitPage::addUserScript(const UserScript& script) {
    const auto frames = script.frames == UserScript::Frames::all ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                                 : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    const auto time = script.injectionTime == UserScript::InjectionTime::documentStart
                          ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                          : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    WebKitUserScript* userScript = script.world.empty()
                                       ? webkit_user_script_new(script.source.c_str(), frames, time, nullptr, nullptr)
                                       : webkit_user_script_new_for_world(script.source.c_str(), frames, time,
                                                                          script.world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(m_native->content.get(), userScript);
    // The content manager has taken its own reference, so ours is dropped here.
    webkit_user_script_unref(userScript);
}

void WebKitPage::removeAllUserScripts() {
    // Message handlers are not touched by this; they go one at a time through
    // removeScriptMessageHandler.
    webkit_user_content_manager_remove_all_scripts(m_native->content.get());
}

void WebKitPage::addScriptMessageHandler(const std::string& name, const std::string& world, MessageHandler handler) {
    // Makes a second registration replace the first. Without it, WebKit would refuse the name as
    // taken in the same world, and the old signal connection would still be there.
    removeScriptMessageHandler(name, world);
    auto* content = m_native->content.get();
    // On failure the page is left without a handler of this name, the earlier one having been
    // removed above, and the log line is the only report of it.
    if (!webkit_user_content_manager_register_script_message_handler(content, name.c_str(),
                                                                     world.empty() ? nullptr : world.c_str())) {
        logLine("web page: the message handler " + name + " could not be registered");
        return;
    }
    m_native->callbacks[name] = std::move(handler);
    // The detail after the two colons limits the signal to messages sent under this name, so one
    // handler isn't woken by another's messages.
    const gulong id = g_signal_connect_data(
        content, ("script-message-received::" + name).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
            const auto& registration = *static_cast<HandlerRegistration*>(data);
            const auto found = registration.page->m_native->callbacks.find(registration.name);
            if (found == registration.page->m_native->callbacks.end())
                return;
            // A message whose body is undefined still arrives, as JSON null. Only text that does
            // not parse is logged and dropped.
            auto json = jsonOfValue(value);
            if (!json) {
                logLine("web page: a " + registration.name + " message is not JSON");
                return;
            }
            auto callback = found->second; // the handler may remove itself
            callback(*json);
        }),
        new HandlerRegistration{this, name},
        [](gpointer data, GClosure*) { delete static_cast<HandlerRegistration*>(data); }, GConnectFlags(0));
    // Stored last, so an entry here means that both the registration and the signal connection
    // exist, which is what removal and the destructor take for granted.
    m_native->handlers[name] = {world, id};
}

// The world given is ignored: the one stored at registration is used to unregister. An unknown
// name does nothing, so adding can call this without a check.
void WebKitPage::removeScriptMessageHandler(const std::string& name, const std::string& /*world*/) {
    const auto found = m_native->handlers.find(name);
    if (found == m_native->handlers.end())
        return;
    // Disconnecting also frees the HandlerRegistration, through the destroy function given when
    // the signal was connected.
    g_signal_handler_disconnect(m_native->content.get(), found->second.second);
    webkit_user_content_manager_unregister_script_message_handler(
        m_native->content.get(), name.c_str(), found->second.first.empty() ? nullptr : found->second.first.c_str());
    m_native->handlers.erase(found);
    m_native->callbacks.erase(name);
}

// Replays what the widget draws through the renderer of its window, reads the pixels back and
// returns them as an image. It works synchronously and needs a view that is in a window and has a
// size; otherwise the error says the page is not shown.
Result<ui::ImageRef> WebKitPage::snapshot() {
    GtkWidget* widget = m_native->widget();
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (width <= 0 || height <= 0 || !renderer)
        return fail(Error{.domain = "WebKit", .code = 3, .message = "The page is not shown."});
    ui::GObjectRef<GdkPaintable> paintable(gtk_widget_paintable_new(widget));
    // Takes a fixed picture of the widget's current contents, so that what is drawn below can't
    // change along the way.
    ui::GObjectRef<GdkPaintable> image(gdk_paintable_get_current_image(paintable.get()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(image.get(), GDK_SNAPSHOT(snapshot), width, height);
    // Uses up the snapshot object, so there's nothing more to free for it. The result is null when
    // nothing was drawn, and that must be caught before the node is rendered.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return fail(Error{.domain = "WebKit", .code = 3, .message = "The page has drawn nothing."});
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    gsk_render_node_unref(node);
    // The size is read from the texture rather than assumed from the widget, so the surface has
    // room for exactly the pixels that are downloaded.
    const int pixelWidth = gdk_texture_get_width(texture), pixelHeight = gdk_texture_get_height(texture);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    // The download writes pixels in the layout of cairo's ARGB32 format, which is why the surface
    // was made with it. The stride comes from cairo, since rows may be padded.
    gdk_texture_download(texture, cairo_image_surface_get_data(surface),
                         static_cast<gsize>(cairo_image_surface_get_stride(surface)));
    // The pixels were written behind cairo's back; this tells it to drop anything it has cached
    // about the surface.
    cairo_surface_mark_dirty(surface);
    g_object_unref(texture);
    // The image has the texture's pixels but the widget's size, so it is drawn as large as the
    // page appears.
    return ui::Image::adopt(surface, ui::Size{double(width), double(height)});
}

// Writes opaque white or fully transparent white into the view's one background colour. It
// therefore replaces a colour set by setBackgroundColor, and that method replaces this in turn:
// the last call counts.
void WebKitPage::setDrawsBackground(bool draws) {
    const GdkRGBA colour{1, 1, 1, draws ? 1.0f : 0.0f};
    webkit_web_view_set_background_color(m_native->view, &colour);
}

void WebKitPage::setBackgroundColor(const ui::Color& colour) {
    const auto rgba = colour.rgba();
    const GdkRGBA native{float(rgba.red), float(rgba.green), float(rgba.blue), float(rgba.alpha)};
    webkit_web_view_set_background_color(m_native->view, &native);
}

void WebKitPage::setMediaPlaybackRequiresUserGesture(bool required) {
    // The settings object was made for this view alone in create, so the change does not reach
    // other pages.
    webkit_settings_set_media_playback_requires_user_gesture(webkit_web_view_get_settings(m_native->view),
                                                             required ? TRUE : FALSE);
}

namespace {

// The page's scroll deltas as the host's own controller reports them, so an owner that takes them scrolls as the
// rest of the window does.
bool sendScroll(WebKitPage& page, GtkEventControllerScroll* controller, ui::ScrollData scroll) {
    // Without an owner's callback the scroll is left to WebKit, and so it is when the callback
    // returns false.
    if (!page.onScrollWheel)
        return false;
    // Decided here from the controller's unit, whatever the caller put in: surface units are
    // distances as a touchpad gives them, the other unit is wheel steps.
    scroll.precise = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
    // There may be no current event, in which case modifiers and time are sent as zero.
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    ui::PointerData pointer{.gdkState = event ? static_cast<unsigned>(gdk_event_get_modifier_state(event)) : 0u,
                            .timeMs = event ? gdk_event_get_time(event) : 0u};
    return page.onScrollWheel(ui::scrollEvent(scroll, pointer));
}

} // namespace

// Called once from create, when the view exists. Each handler gets the bare page as its data,
// which is what the destructor disconnects by. Callbacks are looked up when a signal arrives, so
// an owner may set them after the page is made; where one is missing, WebKit keeps its default
// behaviour.
void WebKitPage::connectSignals() {
    GObject* view = G_OBJECT(m_native->view);
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    WebKitPage* page) -> gboolean {
                         // Each branch below either fills this or returns, so it holds a value
                         // when the switch reads it.
                         std::optional<PolicyDecision> answer;
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
                             if (!page->onResponsePolicy)
                                 return FALSE;
                             auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
                             WebKitURIResponse* response =
                                 webkit_response_policy_decision_get_response(responseDecision);
                             const char* uri = webkit_uri_response_get_uri(response);
                             const char* mime = webkit_uri_response_get_mime_type(response);
                             answer = page->onResponsePolicy(NavigationResponse{
                                 .uri = uri ? uri : "",
                                 .mimeType = mime ? mime : "",
                                 .statusCode = static_cast<int>(webkit_uri_response_get_status_code(response)),
                                 .isMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(
                                                    responseDecision) != FALSE,
                                 .canShowMimeType =
                                     webkit_response_policy_decision_is_mime_type_supported(responseDecision) != FALSE,
                             });
                         } else {
                             // Ordinary navigations and new windows both carry a navigation
                             // decision, so one callback serves them, and the flag passed on tells
                             // the two apart.
                             if (!page->onNavigationPolicy)
                                 return FALSE;
                             WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                                 WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                             answer = page->onNavigationPolicy(
                                 navigationAction(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION));
                         }
                         switch (*answer) {
                         case PolicyDecision::use:
                             webkit_policy_decision_use(decision);
                             break;
                         case PolicyDecision::ignore:
                             webkit_policy_decision_ignore(decision);
                             break;
                         case PolicyDecision::download:
                             webkit_policy_decision_download(decision);
                             break;
                         }
                         // True tells WebKit that the decision has been made, so its default
                         // handling doesn't decide a second time.
                         return TRUE;
                     }),
                     this);
    // Returning null opens no window. The page the owner returns must be made with this one as
    // relatedTo, as WebKit requires of a view returned here, and the owner has to keep hold of it,
    // because just its widget is passed on.
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, WebKitPage* page) -> GtkWidget* {
                         if (!page->onCreate)
                             return nullptr;
                         const auto created = page->onCreate(navigationAction(action, true));
                         return created ? created->widget() : nullptr;
                     }),
                     this);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, WebKitPage* page) {
                         if (!page->onLoadChanged)
                             return;
                         switch (event) {
                         case WEBKIT_LOAD_STARTED:
                             return page->onLoadChanged(LoadEvent::started);
                         case WEBKIT_LOAD_REDIRECTED:
                             return page->onLoadChanged(LoadEvent::redirected);
                         case WEBKIT_LOAD_COMMITTED:
                             return page->onLoadChanged(LoadEvent::committed);
                         case WEBKIT_LOAD_FINISHED:
                             return page->onLoadChanged(LoadEvent::finished);
                         }
                     }),
                     this);
    g_signal_connect(
        view, "load-failed",
        G_CALLBACK(+[](WebKitWebView* failed, WebKitLoadEvent, char* uri, GError* error, WebKitPage* page) -> gboolean {
            if (!page->onLoadFailed)
                return FALSE;
            // The error belongs to WebKit here, so its parts are copied and it isn't freed, unlike
            // the errors of script calls. The owner hears of each failure, including loads stopped
            // on purpose.
            page->onLoadFailed(uri ? uri : "", Error{.domain = g_quark_to_string(error->domain),
                                                     .code = error->code,
                                                     .message = "The page could not be loaded.",
                                                     .detail = error->message});
            // A load stopped on purpose shows nothing either way; any other failure gets an empty page at its
            // address in place of WebKit's own error text, so the address stays what was asked for.
            const bool stopped = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                                 g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                 WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                                 g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
            // The page is read again after the owner's callback, so the owner must not release the
            // page inside that callback.
            if (!page->showsLoadErrorsItself || stopped || !uri)
                return FALSE;
            webkit_web_view_load_alternate_html(failed, "", uri, nullptr);
            // True keeps WebKit from putting its own error page over the one just loaded.
            return TRUE;
        }),
        this);
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, WebKitPage* page) {
                         if (page->onWebProcessTerminated)
                             page->onWebProcessTerminated();
                     }),
                     this);
    // The signal brings no value: the owner asks isLoading for the new state, and
    // estimatedProgress after the signal below.
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(+[](GObject*, GParamSpec*, WebKitPage* page) {
                         if (page->onIsLoadingChanged)
                             page->onIsLoadingChanged();
                     }),
                     this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(+[](GObject*, GParamSpec*, WebKitPage* page) {
                         if (page->onEstimatedProgressChanged)
                             page->onEstimatedProgressChanged();
                     }),
                     this);
    // The owner edits a toolkit copy of the menu, and the result is written back into WebKit's
    // own. The handler then returns false, so WebKit still shows the menu itself.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult* hit,
                                    WebKitPage* page) -> gboolean {
                         if (!page->onContextMenu)
                             return FALSE;
                         ui::ContextMenuRequest request;
                         request.menu = toolkitMenu(menu);
                         if (webkit_hit_test_result_context_is_link(hit))
                             request.linkUri = text(webkit_hit_test_result_get_link_uri(hit));
                         if (webkit_hit_test_result_context_is_image(hit))
                             request.imageUri = text(webkit_hit_test_result_get_image_uri(hit));
                         if (webkit_hit_test_result_context_is_media(hit))
                             request.mediaUri = text(webkit_hit_test_result_get_media_uri(hit));
                         // Other types are passed over, since reading a string out of a variant of
                         // another type is an error in GLib. The identifier then stays as it was.
                         if (GVariant* data = webkit_context_menu_get_user_data(menu);
                             data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
                             request.identifier = g_variant_get_string(data, nullptr);
                         // When there is no event behind the menu, the request's event keeps its
                         // initial contents.
                         if (GdkEvent* event = webkit_context_menu_get_event(menu)) {
                             double x = 0;
                             double y = 0;
                             gdk_event_get_position(event, &x, &y);
                             request.event.type = ui::EventType::rightMouseDown;
                             request.event.locationInWindow.x = x;
                             request.event.locationInWindow.y = y;
                             request.event.modifierFlags = ui::keyModifierFlags(gdk_event_get_modifier_state(event), 0);
                         }
                         std::vector<const void*> stock;
                         collectStock(*request.menu, stock);
                         // The menu is read back right after this returns, so the owner has to
                         // make its changes within the callback; later ones have no effect on the
                         // menu shown.
                         page->onContextMenu(request);
                         fillWebKitMenu(menu, *request.menu, stock);
                         return FALSE;
                     }),
                     this);
    GtkEventController* keys = gtk_event_controller_key_new();
    // Capture lets the owner see a key before the web view does. When its callback returns true
    // the event stops there, and the page never receives the key.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType state,
                                    WebKitPage* page) -> gboolean {
                         // Inserting fails when the code is already in the set, which marks a
                         // repeat: a first press gives false, a second without a release gives
                         // true, and a release makes the next press a first one again. This runs
                         // before the callback is tested, so the set stays right while no owner
                         // listens.
                         const bool repeat = !page->m_native->heldKeys.insert(keycode).second;
                         if (!page->onKeyPress)
                             return FALSE;
                         return page->onKeyPress(
                             ui::keyEvent(true, keyval, keycode, repeat, ui::PointerData{.gdkState = state}));
                     }),
                     this);
    g_signal_connect(keys, "key-released",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint, guint keycode, GdkModifierType, WebKitPage* page) {
                         page->m_native->heldKeys.erase(keycode);
                     }),
                     this);
    // The widget takes over the controller here, so the pointer saved below carries no reference
    // and is valid as long as the view is.
    gtk_widget_add_controller(m_native->widget(), keys);
    m_native->keys = keys;

    // In the capture phase, so an owner that takes the deltas scrolls before WebKit's own controller sees them.
    GtkEventController* scroll = gtk_event_controller_scroll_new(
        GtkEventControllerScrollFlags(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES | GTK_EVENT_CONTROLLER_SCROLL_KINETIC));
    gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
    // Nothing is sent yet. The flag makes the first deltas carry the start of the gesture, so an
    // owner gets no separate event without movement.
    g_signal_connect(scroll, "scroll-begin", G_CALLBACK(+[](GtkEventControllerScroll*, WebKitPage* page) {
                         page->m_native->inScrollGesture = true;
                         page->m_native->scrollBeginPending = true;
                     }),
                     this);
    g_signal_connect(
        scroll, "scroll",
        G_CALLBACK(+[](GtkEventControllerScroll* controller, double dx, double dy, WebKitPage* page) -> gboolean {
            auto& native = *page->m_native;
            ui::EventPhase phase = ui::EventPhase::none; // a wheel step has no phase
            // Begin, deltas 3, deltas 5 and end reach the owner as began, changed and ended. The
            // exchange reads the pending flag and clears it in one step, so just the first deltas
            // see it set.
            if (native.inScrollGesture)
                phase =
                    std::exchange(native.scrollBeginPending, false) ? ui::EventPhase::began : ui::EventPhase::changed;
            return sendScroll(*page, controller, ui::ScrollData{dx, dy, false, phase});
        }),
        this);
    g_signal_connect(scroll, "scroll-end", G_CALLBACK(+[](GtkEventControllerScroll* controller, WebKitPage* page) {
                         auto& native = *page->m_native;
                         // A gesture that ended without deltas has sent no beginning yet. One is
                         // sent now with zero deltas, so that an ended phase is preceded by a
                         // began phase.
                         if (std::exchange(native.scrollBeginPending, false))
                             sendScroll(*page, controller, ui::ScrollData{0, 0, true, ui::EventPhase::began});
                         native.inScrollGesture = false;
                         sendScroll(*page, controller, ui::ScrollData{0, 0, true, ui::EventPhase::ended});
                     }),
                     this);
    // Emitted because the controller was made with the kinetic flag. The speeds decide whether a
    // fling is reported, and are not passed on to the owner.
    g_signal_connect(
        scroll, "decelerate",
        G_CALLBACK(+[](GtkEventControllerScroll* controller, double vx, double vy, WebKitPage* page) {
            // A lift without speed starts no fling.
            if (vx == 0 && vy == 0)
                return;
            sendScroll(*page, controller, ui::ScrollData{0, 0, true, ui::EventPhase::none, ui::EventPhase::began});
        }),
        this);
    gtk_widget_add_controller(m_native->widget(), scroll);
    m_native->scroll = scroll;

    // Every button, in the capture phase and never claimed, so WebKit handles the press as ever.
    GtkGesture* press = gtk_gesture_click_new();
    // Zero makes the gesture listen to every button instead of the first alone, so the pressed
    // button has to be asked for in the handler.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed",
                     G_CALLBACK(+[](GtkGestureClick* gesture, int count, double, double, WebKitPage* page) {
                         if (!page->onMouseDown)
                             return;
                         auto* controller = GTK_EVENT_CONTROLLER(gesture);
                         const unsigned button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
                         // The count comes from GTK: 1 for a single press, 2 for the second press
                         // of a double click, and so on. State and time come from the controller,
                         // as the signal itself does not carry them.
                         page->onMouseDown(ui::buttonEvent(
                             button, true, count,
                             ui::PointerData{.gdkState = gtk_event_controller_get_current_event_state(controller),
                                             .timeMs = gtk_event_controller_get_current_event_time(controller)}));
                     }),
                     this);
    gtk_widget_add_controller(m_native->widget(), GTK_EVENT_CONTROLLER(press));
    m_native->press = GTK_EVENT_CONTROLLER(press);
}

} // namespace tarvel::platform
