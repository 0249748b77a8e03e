#include "platform/webkit/WebContext.h"

#include <gio/gio.h>

#include "platform/foundation/Paths.h"
#include "platform/support/Log.h"
#include "platform/webkit/WebContext_Native.h"
#include "platform/webkit/WebKitPage.h"

namespace tarvel::platform {

namespace {

class WebKitSchemeRequest final : public SchemeRequest {
public:
    WebKitSchemeRequest(WebKitURISchemeRequest* request, WebPage* page)
        : m_request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
          m_uri(webkit_uri_scheme_request_get_uri(request)), m_page(page) {
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
            soup_message_headers_foreach(
                headers,
                [](const char* name, const char* value, gpointer fields) {
                    static_cast<std::vector<std::pair<std::string, std::string>>*>(fields)->emplace_back(name, value);
                },
                &m_headerFields);
        }
    }
    ~WebKitSchemeRequest() override {
        if (!m_answered)
            fail(Error{.code = 1, .message = "The request was cancelled.", .detail = m_uri});
    }

    const std::string& uri() const override { return m_uri; }
    const std::vector<std::pair<std::string, std::string>>& headerFields() const override { return m_headerFields; }
    WebPage* page() const override {
        // The page may have gone since the request came.
        return WebKitPage::forWidget(GTK_WIDGET(webkit_uri_scheme_request_get_web_view(m_request.get()))) == m_page
                   ? m_page
                   : nullptr;
    }
    bool isAnswered() const override { return m_answered; }

    void finish(std::string data, std::string mimeType) override {
        if (m_answered)
            return;
        m_answered = true;
        const auto size = static_cast<gint64>(data.size());
        GBytes* bytes = g_bytes_new(data.data(), data.size());
        ui::GObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
        g_bytes_unref(bytes);
        ui::GObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_content_type(response.get(), mimeType.c_str());
        webkit_uri_scheme_request_finish_with_response(m_request.get(), response.get());
    }

    void fail(const Error& error) override {
        if (m_answered)
            return;
        m_answered = true;
        GError* gerror =
            g_error_new_literal(g_quark_from_string(error.domain.c_str()), error.code, error.message.c_str());
        webkit_uri_scheme_request_finish_error(m_request.get(), gerror);
        g_error_free(gerror);
    }

private:
    ui::GObjectRef<WebKitURISchemeRequest> m_request;
    std::string m_uri;
    std::vector<std::pair<std::string, std::string>> m_headerFields;
    WebPage* m_page;
    bool m_answered = false;
};

struct SchemeEntry {
    WebContext* context;
    std::string scheme;
};

void serveScheme(WebKitURISchemeRequest* request, gpointer data) {
    const auto& entry = *static_cast<SchemeEntry*>(data);
    WebKitPage* page = WebKitPage::forWidget(GTK_WIDGET(webkit_uri_scheme_request_get_web_view(request)));
    if (!page || &page->context() != entry.context) {
        // Only this context's own pages reach its schemes, whatever WebKit hands us.
        GError* error = g_error_new_literal(g_quark_from_static_string("Tarvel"), 403, "Not allowed.");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const auto handler = entry.context->native().schemes.find(entry.scheme);
    handler->second(std::make_shared<WebKitSchemeRequest>(request, page));
}

// The article pages' web process lets go of its caches from a third of this and in earnest from half; it is never
// ended for it (the kill threshold stays off), since an article page is all of the reading pane.
constexpr guint kArticleMemoryLimitMB = 384;
// Each look reads the whole of the web process's /proc/self/smaps, some 10 ms with an article shown: every 5 s that
// was a quarter of a percent of a core while the program sat idle, the most of any of its processes, while an
// article's page stays well under the limit's third. WebKit's own default.
constexpr double kArticleMemoryPollSeconds = 30;

WebKitWebContext* newWebKitContext(WebContext::Kind kind) {
    if (kind != WebContext::Kind::article)
        return webkit_web_context_new();
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kArticleMemoryLimitMB);
    webkit_memory_pressure_settings_set_poll_interval(pressure, kArticleMemoryPollSeconds);
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    // Articles are documents the program builds, read once and left: no back-forward page cache and the smallest
    // memory cache, instead of a browser's caches growing with every article opened.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

} // namespace

WebContext::WebContext(Kind kind) : m_kind(kind), m_native(std::make_unique<Native>()) {
    m_native->context.reset(newWebKitContext(kind));
    if (kind == Kind::browser) {
        const auto data = Paths::applicationSupportDirectory() / "WebKit";
        const auto cache = Paths::cachesDirectory() / "WebKit";
        m_native->session.reset(webkit_network_session_new(data.c_str(), cache.c_str()));
    } else {
        m_native->session.reset(webkit_network_session_new_ephemeral());
    }
    // No page starts a download: one WebKit begins on its own (a type it cannot show) is dropped, so a page never
    // writes into the user's folders behind the program's back.
    g_signal_connect(m_native->session.get(), "download-started",
                     G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer) {
                         logLine("web: cancelled a download the page started");
                         webkit_download_cancel(download);
                     }),
                     nullptr);
}

WebContext::~WebContext() = default;

void WebContext::loadLibrary() {
    webkitlibrary::open();
}

WebContext& WebContext::article() {
    static auto* context = new WebContext(Kind::article);
    return *context;
}

WebContext& WebContext::browser() {
    static auto* context = new WebContext(Kind::browser);
    return *context;
}

WebContext& WebContext::privateBrowser() {
    static auto* context = new WebContext(Kind::privateBrowser);
    return *context;
}

std::shared_ptr<WebContext> WebContext::makePrivate() {
    return std::shared_ptr<WebContext>(new WebContext(Kind::privateBrowser));
}

void WebContext::registerScheme(const std::string& scheme, SchemeHandler handler) {
    const bool known = m_native->schemes.contains(scheme);
    m_native->schemes[scheme] = std::move(handler);
    if (known)
        return;
    auto* entry = new SchemeEntry{this, scheme};
    webkit_web_context_register_uri_scheme(m_native->context.get(), scheme.c_str(), serveScheme, entry,
                                           [](gpointer data) { delete static_cast<SchemeEntry*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_native->context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool WebContext::servesScheme(const std::string& scheme) const {
    return m_native->schemes.contains(scheme);
}

} // namespace tarvel::platform
