#include "article/ArticleScriptEvaluator.h"

#include <cassert>

#include "platform/dispatch/MainQueue.h"

namespace tarvel {
namespace {

std::weak_ptr<ArticleScriptEvaluator> s_latest; // main

} // namespace

std::shared_ptr<ArticleScriptEvaluator> latestArticleWebView() {
    assert(platform::MainQueue::isCurrent());
    return s_latest.lock();
}

void setLatestArticleWebView(const std::shared_ptr<ArticleScriptEvaluator>& view) {
    assert(platform::MainQueue::isCurrent());
    s_latest = view;
}

} // namespace tarvel
