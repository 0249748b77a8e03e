#pragma once

#include <map>
#include <memory>

#include "article/ArticleViewer.h"

namespace tarvel::platform {
class SchemeRequest;
class WebPage;
} // namespace tarvel::platform

namespace tarvel {

// Serves "tarvel-article://index.html", the article page, to the article views' web views: each request gets the
// page of the viewer that owns the requesting web view, so two article views never swap pages. Anything else fails
// with "User cancelled.". One for the program, made on first use. Thread: main.
class ArticleViewer::Loader final {
public:
    static constexpr const char* kScheme = "tarvel-article";
    static constexpr const char* kPageAddress = "tarvel-article://index.html";

    static Loader& shared();

    // The viewer whose page a web page is served; held weakly.
    void setArticleViewer(const platform::WebPage* page, const std::shared_ptr<ArticleViewer>& viewer);
    void serve(const std::shared_ptr<platform::SchemeRequest>& request);

private:
    Loader() = default;
    std::map<const platform::WebPage*, std::weak_ptr<ArticleViewer>> m_viewers;
};

} // namespace tarvel
