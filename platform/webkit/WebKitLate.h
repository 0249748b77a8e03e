/*
 * Replaces the names of WebKit, JavaScriptCore and libsoup functions with pointers looked up by
 * name while the program runs. Each name macro expands to a small lambda whose static pointer is
 * filled from symbol the first time control passes there, so source files keep writing ordinary
 * calls. The real header is included before the macros are defined, so its declarations stay
 * untouched and still supply the signature for decltype. The cast macros and WebKit's own type and
 * error-domain macros name these functions too, and so take the same path.
 */
#pragma once

// WebKit's functions for this folder's sources, resolved at their first call from the library opened then. Linked
// into the program, WebKit and the hundred libraries it brings would be loaded and relocated at every start, before
// the first frame and whether or not an article is ever shown. Include this instead of <webkit/webkit.h>; a WebKit
// function missing below fails to link, which is the hint to add it.

#include <webkit/webkit.h>

namespace tarvel::platform::webkitlibrary {

// The address of one of the library's functions, the library opened at the first call; a library that cannot be
// opened, or lacks the function, ends the program with the reason on standard error.
void* symbol(const char* name);
// Opens the library now, on the calling thread (any): its loading and relocation are most of a first page's start.
void open();

} // namespace tarvel::platform::webkitlibrary

// A macro does not expand inside its own expansion, so the name in decltype and the string is the library's.
#define TARVEL_WEBKIT_LATE(name)                                                                                       \
    ([] {                                                                                                              \
        static const auto resolved =                                                                                   \
            reinterpret_cast<decltype(&::name)>(::tarvel::platform::webkitlibrary::symbol(#name));                     \
        return resolved;                                                                                               \
    }())

// The headers' casts are inline functions calling the types' functions directly; these call them through the above.
#define TARVEL_WEBKIT_CAST(object, type, Type) (G_TYPE_CHECK_INSTANCE_CAST((object), type(), Type))
// The type function given here is itself one of the macros defined further down. That order works
// because a macro is expanded where it is used, not where it is defined. keepScriptContext needs
// this cast because g_object_ref may hand back an untyped pointer.
#define JSC_CONTEXT(object) TARVEL_WEBKIT_CAST(object, jsc_context_get_type, JSCContext)
// toolkitMenu applies this to the untyped data of each list node. The GLib check compares the
// instance with the registered type and logs a warning on a mismatch, unless cast checks are
// compiled out; it does not turn the pointer into null.
#define WEBKIT_CONTEXT_MENU_ITEM(object)                                                                               \
    TARVEL_WEBKIT_CAST(object, webkit_context_menu_item_get_type, WebKitContextMenuItem)
// The decide-policy signal delivers the base decision type, so the handler must look at the
// decision type first. This cast fits navigation and new-window decisions, while a response
// decision needs the next one.
#define WEBKIT_NAVIGATION_POLICY_DECISION(object)                                                                      \
    TARVEL_WEBKIT_CAST(object, webkit_navigation_policy_decision_get_type, WebKitNavigationPolicyDecision)
#define WEBKIT_RESPONSE_POLICY_DECISION(object)                                                                        \
    TARVEL_WEBKIT_CAST(object, webkit_response_policy_decision_get_type, WebKitResponsePolicyDecision)
// Used when a scheme request is wrapped: the reference is taken first and the cast applied to its
// result, so the wrapper holds a counted pointer of the right type.
#define WEBKIT_URI_SCHEME_REQUEST(object)                                                                              \
    TARVEL_WEBKIT_CAST(object, webkit_uri_scheme_request_get_type, WebKitURISchemeRequest)
// The article context is built with g_object_new, which returns an untyped pointer, so its result
// passes through here before it is returned.
#define WEBKIT_WEB_CONTEXT(object) TARVEL_WEBKIT_CAST(object, webkit_web_context_get_type, WebKitWebContext)
#define WEBKIT_WEB_VIEW(object) TARVEL_WEBKIT_CAST(object, webkit_web_view_get_type, WebKitWebView)

// clang-format off
#define jsc_context_get_type TARVEL_WEBKIT_LATE(jsc_context_get_type)
// The macro has no parameters of its own, so the call's brackets follow the expansion and apply to
// the pointer. Each place that writes the name gets its own lambda and so its own static: two
// calls in two functions mean two lookups, and repeated runs of one call mean one.
#define jsc_value_get_context TARVEL_WEBKIT_LATE(jsc_value_get_context)
#define jsc_value_is_undefined TARVEL_WEBKIT_LATE(jsc_value_is_undefined)
// Returns newly allocated text, or null for a value without a JSON form. jsonOfValue tests for
// null before parsing and releases the text with g_free.
#define jsc_value_to_json TARVEL_WEBKIT_LATE(jsc_value_to_json)
// A libsoup function rather than a WebKit one. It is found through the same module handle because
// a symbol lookup on a handle also searches the libraries which that one depends on.
#define soup_message_headers_foreach TARVEL_WEBKIT_LATE(soup_message_headers_foreach)
#define webkit_context_menu_append TARVEL_WEBKIT_LATE(webkit_context_menu_append)
#define webkit_context_menu_get_event TARVEL_WEBKIT_LATE(webkit_context_menu_get_event)
#define webkit_context_menu_get_item_at_position TARVEL_WEBKIT_LATE(webkit_context_menu_get_item_at_position)
#define webkit_context_menu_get_items TARVEL_WEBKIT_LATE(webkit_context_menu_get_items)
#define webkit_context_menu_get_n_items TARVEL_WEBKIT_LATE(webkit_context_menu_get_n_items)
#define webkit_context_menu_get_user_data TARVEL_WEBKIT_LATE(webkit_context_menu_get_user_data)
#define webkit_context_menu_item_get_gaction TARVEL_WEBKIT_LATE(webkit_context_menu_item_get_gaction)
#define webkit_context_menu_item_get_stock_action TARVEL_WEBKIT_LATE(webkit_context_menu_item_get_stock_action)
#define webkit_context_menu_item_get_submenu TARVEL_WEBKIT_LATE(webkit_context_menu_item_get_submenu)
// Reached through WEBKIT_CONTEXT_MENU_ITEM rather than by a direct call. A type function that a
// cast uses needs its line here just as a called function does, or the cast refers to the library
// directly.
#define webkit_context_menu_item_get_type TARVEL_WEBKIT_LATE(webkit_context_menu_item_get_type)
#define webkit_context_menu_item_is_separator TARVEL_WEBKIT_LATE(webkit_context_menu_item_is_separator)
#define webkit_context_menu_item_new_from_gaction TARVEL_WEBKIT_LATE(webkit_context_menu_item_new_from_gaction)
#define webkit_context_menu_item_new_from_stock_action TARVEL_WEBKIT_LATE(webkit_context_menu_item_new_from_stock_action)
#define webkit_context_menu_item_new_separator TARVEL_WEBKIT_LATE(webkit_context_menu_item_new_separator)
#define webkit_context_menu_item_new_with_submenu TARVEL_WEBKIT_LATE(webkit_context_menu_item_new_with_submenu)
#define webkit_context_menu_new TARVEL_WEBKIT_LATE(webkit_context_menu_new)
#define webkit_context_menu_remove_all TARVEL_WEBKIT_LATE(webkit_context_menu_remove_all)
#define webkit_context_menu_set_user_data TARVEL_WEBKIT_LATE(webkit_context_menu_set_user_data)
// Called from the download-started handler that WebContext connects to its network session.
#define webkit_download_cancel TARVEL_WEBKIT_LATE(webkit_download_cancel)
#define webkit_hit_test_result_context_is_image TARVEL_WEBKIT_LATE(webkit_hit_test_result_context_is_image)
#define webkit_hit_test_result_context_is_link TARVEL_WEBKIT_LATE(webkit_hit_test_result_context_is_link)
#define webkit_hit_test_result_context_is_media TARVEL_WEBKIT_LATE(webkit_hit_test_result_context_is_media)
#define webkit_hit_test_result_get_image_uri TARVEL_WEBKIT_LATE(webkit_hit_test_result_get_image_uri)
#define webkit_hit_test_result_get_link_uri TARVEL_WEBKIT_LATE(webkit_hit_test_result_get_link_uri)
#define webkit_hit_test_result_get_media_uri TARVEL_WEBKIT_LATE(webkit_hit_test_result_get_media_uri)
#define webkit_hit_test_result_get_type TARVEL_WEBKIT_LATE(webkit_hit_test_result_get_type)
// WEBKIT_MEDIA_ERROR in the WebKit headers expands to a call of this function, so the load-failed
// handler uses it without naming it. The network and policy error quarks are reached in the same
// way.
#define webkit_media_error_quark TARVEL_WEBKIT_LATE(webkit_media_error_quark)
// Settings objects are copied into a context when it is constructed, so newWebKitContext frees its
// own straight after g_object_new.
#define webkit_memory_pressure_settings_free TARVEL_WEBKIT_LATE(webkit_memory_pressure_settings_free)
#define webkit_memory_pressure_settings_new TARVEL_WEBKIT_LATE(webkit_memory_pressure_settings_new)
#define webkit_memory_pressure_settings_set_memory_limit TARVEL_WEBKIT_LATE(webkit_memory_pressure_settings_set_memory_limit)
#define webkit_memory_pressure_settings_set_poll_interval TARVEL_WEBKIT_LATE(webkit_memory_pressure_settings_set_poll_interval)
#define webkit_navigation_action_get_modifiers TARVEL_WEBKIT_LATE(webkit_navigation_action_get_modifiers)
#define webkit_navigation_action_get_mouse_button TARVEL_WEBKIT_LATE(webkit_navigation_action_get_mouse_button)
#define webkit_navigation_action_get_navigation_type TARVEL_WEBKIT_LATE(webkit_navigation_action_get_navigation_type)
#define webkit_navigation_action_get_request TARVEL_WEBKIT_LATE(webkit_navigation_action_get_request)
#define webkit_navigation_action_is_user_gesture TARVEL_WEBKIT_LATE(webkit_navigation_action_is_user_gesture)
#define webkit_navigation_policy_decision_get_navigation_action TARVEL_WEBKIT_LATE(webkit_navigation_policy_decision_get_navigation_action)
#define webkit_navigation_policy_decision_get_type TARVEL_WEBKIT_LATE(webkit_navigation_policy_decision_get_type)
#define webkit_network_error_quark TARVEL_WEBKIT_LATE(webkit_network_error_quark)
#define webkit_network_session_new TARVEL_WEBKIT_LATE(webkit_network_session_new)
// Chosen for article and private contexts, whose session writes no website data to disk; the
// browser kind takes the function above with a data and a cache directory.
#define webkit_network_session_new_ephemeral TARVEL_WEBKIT_LATE(webkit_network_session_new_ephemeral)
#define webkit_policy_error_quark TARVEL_WEBKIT_LATE(webkit_policy_error_quark)
#define webkit_policy_decision_download TARVEL_WEBKIT_LATE(webkit_policy_decision_download)
#define webkit_policy_decision_ignore TARVEL_WEBKIT_LATE(webkit_policy_decision_ignore)
#define webkit_policy_decision_use TARVEL_WEBKIT_LATE(webkit_policy_decision_use)
#define webkit_response_policy_decision_get_response TARVEL_WEBKIT_LATE(webkit_response_policy_decision_get_response)
#define webkit_response_policy_decision_get_type TARVEL_WEBKIT_LATE(webkit_response_policy_decision_get_type)
#define webkit_response_policy_decision_is_main_frame_main_resource TARVEL_WEBKIT_LATE(webkit_response_policy_decision_is_main_frame_main_resource)
#define webkit_response_policy_decision_is_mime_type_supported TARVEL_WEBKIT_LATE(webkit_response_policy_decision_is_mime_type_supported)
// Applied together with the next one when a scheme is first registered on a context. Both act on
// the security manager of that context, so a scheme registered on one context is unknown to the
// others.
#define webkit_security_manager_register_uri_scheme_as_cors_enabled TARVEL_WEBKIT_LATE(webkit_security_manager_register_uri_scheme_as_cors_enabled)
#define webkit_security_manager_register_uri_scheme_as_secure TARVEL_WEBKIT_LATE(webkit_security_manager_register_uri_scheme_as_secure)
#define webkit_settings_get_enable_webgl TARVEL_WEBKIT_LATE(webkit_settings_get_enable_webgl)
#define webkit_settings_get_hardware_acceleration_policy TARVEL_WEBKIT_LATE(webkit_settings_get_hardware_acceleration_policy)
#define webkit_settings_get_user_agent TARVEL_WEBKIT_LATE(webkit_settings_get_user_agent)
#define webkit_settings_new TARVEL_WEBKIT_LATE(webkit_settings_new)
#define webkit_settings_set_enable_webgl TARVEL_WEBKIT_LATE(webkit_settings_set_enable_webgl)
#define webkit_settings_set_hardware_acceleration_policy TARVEL_WEBKIT_LATE(webkit_settings_set_hardware_acceleration_policy)
#define webkit_settings_set_media_playback_requires_user_gesture TARVEL_WEBKIT_LATE(webkit_settings_set_media_playback_requires_user_gesture)
#define webkit_settings_set_user_agent_with_application_details TARVEL_WEBKIT_LATE(webkit_settings_set_user_agent_with_application_details)
#define webkit_uri_request_get_uri TARVEL_WEBKIT_LATE(webkit_uri_request_get_uri)
#define webkit_uri_response_get_mime_type TARVEL_WEBKIT_LATE(webkit_uri_response_get_mime_type)
#define webkit_uri_response_get_status_code TARVEL_WEBKIT_LATE(webkit_uri_response_get_status_code)
#define webkit_uri_response_get_uri TARVEL_WEBKIT_LATE(webkit_uri_response_get_uri)
// Used both by serveScheme, to refuse a foreign view, and by a wrapped request's fail. In both
// places the caller still owns the GError afterwards and frees it.
#define webkit_uri_scheme_request_finish_error TARVEL_WEBKIT_LATE(webkit_uri_scheme_request_finish_error)
#define webkit_uri_scheme_request_finish_with_response TARVEL_WEBKIT_LATE(webkit_uri_scheme_request_finish_with_response)
#define webkit_uri_scheme_request_get_http_headers TARVEL_WEBKIT_LATE(webkit_uri_scheme_request_get_http_headers)
#define webkit_uri_scheme_request_get_type TARVEL_WEBKIT_LATE(webkit_uri_scheme_request_get_type)
#define webkit_uri_scheme_request_get_uri TARVEL_WEBKIT_LATE(webkit_uri_scheme_request_get_uri)
#define webkit_uri_scheme_request_get_web_view TARVEL_WEBKIT_LATE(webkit_uri_scheme_request_get_web_view)
#define webkit_uri_scheme_response_new TARVEL_WEBKIT_LATE(webkit_uri_scheme_response_new)
#define webkit_uri_scheme_response_set_content_type TARVEL_WEBKIT_LATE(webkit_uri_scheme_response_set_content_type)
#define webkit_user_content_manager_add_script TARVEL_WEBKIT_LATE(webkit_user_content_manager_add_script)
#define webkit_user_content_manager_new TARVEL_WEBKIT_LATE(webkit_user_content_manager_new)
#define webkit_user_content_manager_register_script_message_handler TARVEL_WEBKIT_LATE(webkit_user_content_manager_register_script_message_handler)
#define webkit_user_content_manager_remove_all_scripts TARVEL_WEBKIT_LATE(webkit_user_content_manager_remove_all_scripts)
#define webkit_user_content_manager_unregister_script_message_handler TARVEL_WEBKIT_LATE(webkit_user_content_manager_unregister_script_message_handler)
// Makes a script for the page's own world. The variant below takes a world name, and addUserScript
// picks between the two by whether the script's world is empty.
#define webkit_user_script_new TARVEL_WEBKIT_LATE(webkit_user_script_new)
#define webkit_user_script_new_for_world TARVEL_WEBKIT_LATE(webkit_user_script_new_for_world)
#define webkit_user_script_unref TARVEL_WEBKIT_LATE(webkit_user_script_unref)
#define webkit_web_context_get_cache_model TARVEL_WEBKIT_LATE(webkit_web_context_get_cache_model)
#define webkit_web_context_get_security_manager TARVEL_WEBKIT_LATE(webkit_web_context_get_security_manager)
// WEBKIT_TYPE_WEB_CONTEXT expands to this call, so g_object_new and the cast in newWebKitContext
// both resolve it here, each at its own place.
#define webkit_web_context_get_type TARVEL_WEBKIT_LATE(webkit_web_context_get_type)
#define webkit_web_context_new TARVEL_WEBKIT_LATE(webkit_web_context_new)
#define webkit_web_context_register_uri_scheme TARVEL_WEBKIT_LATE(webkit_web_context_register_uri_scheme)
#define webkit_web_context_set_cache_model TARVEL_WEBKIT_LATE(webkit_web_context_set_cache_model)
#define webkit_web_view_call_async_javascript_function TARVEL_WEBKIT_LATE(webkit_web_view_call_async_javascript_function)
// Completes the call started by the function above and must be given the same view and the result
// passed to the callback. It returns a value the caller owns, or null with the error set, which is
// the pair that answer expects.
#define webkit_web_view_call_async_javascript_function_finish TARVEL_WEBKIT_LATE(webkit_web_view_call_async_javascript_function_finish)
#define webkit_web_view_can_go_back TARVEL_WEBKIT_LATE(webkit_web_view_can_go_back)
#define webkit_web_view_can_go_forward TARVEL_WEBKIT_LATE(webkit_web_view_can_go_forward)
#define webkit_web_view_evaluate_javascript TARVEL_WEBKIT_LATE(webkit_web_view_evaluate_javascript)
#define webkit_web_view_evaluate_javascript_finish TARVEL_WEBKIT_LATE(webkit_web_view_evaluate_javascript_finish)
#define webkit_web_view_get_estimated_load_progress TARVEL_WEBKIT_LATE(webkit_web_view_get_estimated_load_progress)
#define webkit_web_view_get_settings TARVEL_WEBKIT_LATE(webkit_web_view_get_settings)
#define webkit_web_view_get_title TARVEL_WEBKIT_LATE(webkit_web_view_get_title)
// Needed both for WEBKIT_TYPE_WEB_VIEW, when a page builds its view, and for the WEBKIT_WEB_VIEW
// cast in the script callbacks.
#define webkit_web_view_get_type TARVEL_WEBKIT_LATE(webkit_web_view_get_type)
#define webkit_web_view_get_uri TARVEL_WEBKIT_LATE(webkit_web_view_get_uri)
#define webkit_web_view_get_zoom_level TARVEL_WEBKIT_LATE(webkit_web_view_get_zoom_level)
#define webkit_web_view_go_back TARVEL_WEBKIT_LATE(webkit_web_view_go_back)
#define webkit_web_view_go_forward TARVEL_WEBKIT_LATE(webkit_web_view_go_forward)
#define webkit_web_view_is_loading TARVEL_WEBKIT_LATE(webkit_web_view_is_loading)
#define webkit_web_view_load_alternate_html TARVEL_WEBKIT_LATE(webkit_web_view_load_alternate_html)
#define webkit_web_view_load_html TARVEL_WEBKIT_LATE(webkit_web_view_load_html)
#define webkit_web_view_load_uri TARVEL_WEBKIT_LATE(webkit_web_view_load_uri)
#define webkit_web_view_reload TARVEL_WEBKIT_LATE(webkit_web_view_reload)
// Two page methods end in this one setter, so the view keeps whichever colour was written last.
#define webkit_web_view_set_background_color TARVEL_WEBKIT_LATE(webkit_web_view_set_background_color)
#define webkit_web_view_stop_loading TARVEL_WEBKIT_LATE(webkit_web_view_stop_loading)
// clang-format on
