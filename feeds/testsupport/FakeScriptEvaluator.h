#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "feeds/ArticleScriptEvaluator.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/testsupport/MainThread.h"

namespace tarvel::test {

// The article page's functions as the readable-page fetch and the feed discovery call them: each script is read
// back as a function name and its one JSON argument, noted, and answered on main by the test's handler (nothing
// when the handler is unset or the script is not such a call). Registered as the latest article web view while it
// lives. Thread: main.
class FakeScriptEvaluator final : public ArticleScriptEvaluator {
public:
    using Answer =
        std::function<std::optional<nlohmann::json>(const std::string& function, const nlohmann::json& argument)>;
    struct Call {
        std::string function; // "tarvel.reader"
        nlohmann::json argument;
    };

    static std::shared_ptr<FakeScriptEvaluator> install(Answer answer) {
        auto page = std::make_shared<FakeScriptEvaluator>();
        page->answer = std::move(answer);
        onMain([&] { setLatestArticleWebView(page); });
        return page;
    }

    void evaluateScript(const std::string& script, Completion completion) override {
        std::optional<nlohmann::json> value;
        const auto open = script.find('(');
        if (open != std::string::npos && script.ends_with(")")) {
            auto argument = nlohmann::json::parse(script.substr(open + 1, script.size() - open - 2), nullptr, false);
            if (!argument.is_discarded()) {
                calls.push_back({script.substr(0, open), argument});
                if (answer)
                    value = answer(calls.back().function, argument);
            }
        }
        platform::MainQueue::async(
            [completion = std::move(completion), value = std::move(value)] { completion(value); });
    }

    Answer answer;
    std::vector<Call> calls;
};

} // namespace tarvel::test
