#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvel {

// What the readable-page fetch and the feed discovery need of the article web view: its page's functions, called
// with script text such as "tarvel.reader(" + JSON + ")". The web-view host of the article pane implements it and
// registers its newest view; the view need not be in a window, so that a read-later sync can run with the window
// closed. Thread: main; the completion runs on main, with the script's value, or nothing when the script failed.
class ArticleScriptEvaluator {
public:
    using Completion = std::function<void(std::optional<nlohmann::json> value)>;

    virtual ~ArticleScriptEvaluator() = default;
    virtual void evaluateScript(const std::string& script, Completion completion) = 0;
};

// The evaluator of the article view made last; none before the first article view exists or once it is gone. Held
// weakly: the pane owns its view. Thread: main.
std::shared_ptr<ArticleScriptEvaluator> latestArticleWebView();
void setLatestArticleWebView(const std::shared_ptr<ArticleScriptEvaluator>& view);

// "<function>(<argument as JSON>)"; none when a text in the argument is not valid UTF-8.
std::optional<std::string> pageFunctionCall(std::string_view function, const nlohmann::json& argument);

} // namespace tarvel
