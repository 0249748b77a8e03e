#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/support/Error.h"

namespace tarvel::platform {

class WebPage;

// One request to a scheme of a web context; answered once, by finish or fail (a second answer is ignored). A request
// dropped unanswered fails with "cancelled" when the last reference goes. Thread: main.
class SchemeRequest {
public:
    virtual ~SchemeRequest() = default;
    virtual const std::string& uri() const = 0;
    // The header fields the page sent, in its order.
    virtual const std::vector<std::pair<std::string, std::string>>& headerFields() const = 0;
    // The page that asked; none when the page is gone or is not one of this context's.
    virtual WebPage* page() const = 0;
    virtual void finish(std::string data, std::string mimeType) = 0;
    virtual void fail(const Error& error) = 0;
    virtual bool isAnswered() const = 0;
};

// The web process group a page belongs to, with its own schemes, network session and caches. The program has two:
// one for its article pages, which alone serves the program's schemes from an ephemeral session, and one for the web
// pages of the in-app browser, with a session kept in the program's folders; private pages get ephemeral ones. A page
// of one never reaches the schemes of the other. The browser contexts cancel every download WebKit starts by itself (a
// response it cannot show): the program saves files only through its own downloads. Thread: main.
class WebContext final {
public:
    enum class Kind { article, browser, privateBrowser };
    using SchemeHandler = std::function<void(std::shared_ptr<SchemeRequest>)>;

    // Loads WebKit's library now, so that the first page made later does not: for a thread other than main, ahead of
    // a page likely to be asked for. Thread: any.
    static void loadLibrary();

    // Each made on first use, never released.
    static WebContext& article();
    static WebContext& browser();
    // The browser's pages that keep nothing: an ephemeral session of their own.
    static WebContext& privateBrowser();
    // A private context for one screen alone (a sign-in): a new web context on a new ephemeral session, so no cookie
    // or cache of another screen reaches its pages. Released with the last holder; WebKitPage's shared form holds it.
    static std::shared_ptr<WebContext> makePrivate();

    Kind kind() const { return m_kind; }
    // Serves a scheme to this context's pages, as a secure origin that may share its resources with the program's
    // other origins (CORS). A request from a web view that is not one of this context's pages is refused before it
    // reaches the handler. Register before the first page loads.
    void registerScheme(const std::string& scheme, SchemeHandler handler);
    bool servesScheme(const std::string& scheme) const;

    struct Native; // the WebKit objects, for WebKitPage
    Native& native() { return *m_native; }

    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

private:
    explicit WebContext(Kind kind);
    Kind m_kind;
    std::unique_ptr<Native> m_native;
};

} // namespace tarvel::platform
