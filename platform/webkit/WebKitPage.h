#pragma once

#include <memory>
#include <string>

#include "platform/webkit/WebPage.h"

namespace tarvel::platform {

class WebContext;

// A page in a WebKitWebView of one web context. Its settings carry the program's name and version in the user agent
// ("… Tarvel/<version>"). Thread: main; needs a display.
class WebKitPage final : public WebPage, public std::enable_shared_from_this<WebKitPage> {
public:
    // A page related to another shares its web process and context: the page a "create" request answers with.
    static std::shared_ptr<WebKitPage> create(WebContext& context, const std::string& applicationVersion,
                                              WebKitPage* relatedTo = nullptr);
    // A page that holds its context, for a context of its own (WebContext::makePrivate): the context goes with the
    // last page and holder.
    static std::shared_ptr<WebKitPage> create(std::shared_ptr<WebContext> context,
                                              const std::string& applicationVersion);
    ~WebKitPage() override;

    // The page a widget belongs to, else null (for a context's scheme requests).
    static WebKitPage* forWidget(GtkWidget* widget);
    WebContext& context() const { return m_context; }

    GtkWidget* widget() const override;
    void loadUri(const std::string& uri) override;
    void loadHtml(const std::string& html, const std::string& baseUri) override;
    void reload() override;
    void stopLoading() override;
    bool isLoading() const override;
    std::string uri() const override;
    double estimatedProgress() const override;
    std::string title() const override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    double zoomLevel() const override;
    std::string userAgent() const override;
    void evaluate(const std::string& script, const std::string& world, JsonCallback callback) override;
    void callFunction(const std::string& body, const nlohmann::json& arguments, const std::string& world,
                      JsonCallback callback) override;
    void addUserScript(const UserScript& script) override;
    void removeAllUserScripts() override;
    void addScriptMessageHandler(const std::string& name, const std::string& world, MessageHandler handler) override;
    void removeScriptMessageHandler(const std::string& name, const std::string& world) override;
    Result<ui::ImageRef> snapshot() override;
    void setDrawsBackground(bool draws) override;
    void setBackgroundColor(const ui::Color& colour) override;
    void setMediaPlaybackRequiresUserGesture(bool required) override;

    struct Native; // the WebKit side, in WebKitPage.cpp

private:
    explicit WebKitPage(WebContext& context);
    void connectSignals();
    WebContext& m_context;
    std::shared_ptr<WebContext> m_heldContext; // released after the view, so declared before it
    std::unique_ptr<Native> m_native;
};

} // namespace tarvel::platform
