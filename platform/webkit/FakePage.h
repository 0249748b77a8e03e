#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/webkit/WebPage.h"

namespace tarvel::platform {

// A page without WebKit for unit tests: it records what it is asked, answers scripts from a table, and lets the
// test post script messages and key presses as a page would. Thread: main.
class FakePage final : public WebPage {
public:
    GtkWidget* widget() const override { return nullptr; }
    void loadUri(const std::string& uri) override { m_uri = uri; }
    void loadHtml(const std::string& html, const std::string& baseUri) override;
    void reload() override { ++reloads; }
    void stopLoading() override { ++stops; }
    bool isLoading() const override { return loading; }
    std::string uri() const override { return m_uri; }
    double estimatedProgress() const override { return progress; }
    std::string title() const override { return pageTitle; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    void goBack() override { ++backs; }
    void goForward() override { ++forwards; }
    double zoomLevel() const override { return zoom; }
    std::string userAgent() const override { return agent; }
    // Answers a script from `results`, else an error naming it.
    void evaluate(const std::string& script, const std::string& world, JsonCallback callback) override;
    void callFunction(const std::string& body, const nlohmann::json& arguments, const std::string& world,
                      JsonCallback callback) override;
    void addUserScript(const UserScript& script) override { scripts.push_back(script); }
    void removeAllUserScripts() override { scripts.clear(); }
    void addScriptMessageHandler(const std::string& name, const std::string& world, MessageHandler handler) override;
    void removeScriptMessageHandler(const std::string& name, const std::string& world) override;
    Result<ui::ImageRef> snapshot() override;
    void setDrawsBackground(bool draws) override { drawsBackground = draws; }
    void setBackgroundColor(const ui::Color& colour) override { backgroundColor = colour; }
    void setMediaPlaybackRequiresUserGesture(bool required) override { mediaRequiresUserGesture = required; }

    // What a page would do. False when no handler of that name is registered.
    bool post(const std::string& name, const nlohmann::json& body, const std::string& world = "");
    bool press(const ui::Event& event) { return onKeyPress && onKeyPress(event); }
    void mouseDown(const ui::Event& event) {
        if (onMouseDown)
            onMouseDown(event);
    }
    bool wheel(const ui::Event& event) { return onScrollWheel && onScrollWheel(event); }
    bool hasHandler(const std::string& name, const std::string& world = "") const;
    // Sets the progress and reports it as WebKit would.
    void setProgress(double value);

    std::vector<UserScript> scripts;
    std::map<std::string, nlohmann::json> results;              // script or function body -> its value
    std::vector<std::pair<std::string, nlohmann::json>> calls;  // function bodies with their arguments
    std::vector<std::pair<std::string, std::string>> evaluated; // every script with its world, in order
    std::string html;
    std::string agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Tarvel/1.0";
    int reloads = 0;
    int stops = 0;
    int backs = 0;
    int forwards = 0;
    bool loading = false;
    bool back = false;
    bool forward = false;
    double progress = 0;
    double zoom = 1;
    std::string pageTitle;
    bool drawsBackground = true;
    std::optional<ui::Color> backgroundColor;
    bool mediaRequiresUserGesture = false;

private:
    std::string m_uri;
    std::map<std::pair<std::string, std::string>, MessageHandler> m_handlers; // (world, name)
};

} // namespace tarvel::platform
