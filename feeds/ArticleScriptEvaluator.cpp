#include "feeds/ArticleScriptEvaluator.h"

#include <cassert>

#include "feeds/StringHelpers.h"
#include "platform/dispatch/MainQueue.h"

namespace tarvel {
namespace {

std::weak_ptr<ArticleScriptEvaluator> s_latest; // main

bool holdsValidText(const nlohmann::json& value) {
    if (value.is_string())
        return isValidUTF8(value.get_ref<const std::string&>());
    if (value.is_structured())
        for (const auto& [key, member] : value.items())
            if (!isValidUTF8(key) || !holdsValidText(member))
                return false;
    return true;
}

} // namespace

std::shared_ptr<ArticleScriptEvaluator> latestArticleWebView() {
    assert(platform::MainQueue::isCurrent());
    return s_latest.lock();
}

void setLatestArticleWebView(const std::shared_ptr<ArticleScriptEvaluator>& view) {
    assert(platform::MainQueue::isCurrent());
    s_latest = view;
}

std::optional<std::string> pageFunctionCall(std::string_view function, const nlohmann::json& argument) {
    // dump() throws on invalid UTF-8, and a throw must not cross the main loop's C frames.
    if (!holdsValidText(argument))
        return std::nullopt;
    return std::string(function) + "(" + argument.dump() + ")";
}

} // namespace tarvel
