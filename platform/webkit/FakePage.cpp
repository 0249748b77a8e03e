/*
 * Acts as a web page held in memory: scripts get prepared answers from results, looked up by their
 * exact text, and are logged in evaluated or calls beforehand, answered or not. Message handlers
 * are kept by world and name, and post() plays the page's part by calling one directly.
 */
#include "platform/webkit/FakePage.h"

namespace tarvel::platform {

void FakePage::loadHtml(const std::string& text, const std::string& baseUri) {
    html = text;
    m_uri = baseUri;
}

void FakePage::evaluate(const std::string& script, const std::string& world, JsonCallback callback) {
    evaluated.emplace_back(script, world);
    // The callback runs before this method returns, and the world has no say in which answer is
    // found.
    if (const auto found = results.find(script); found != results.end())
        return callback(found->second);
    callback(fail(Error{.code = 1, .message = "No answer for the script.", .detail = script}));
}

void FakePage::callFunction(const std::string& body, const nlohmann::json& arguments, const std::string& /*world*/,
                            JsonCallback callback) {
    calls.emplace_back(body, arguments);
    if (const auto found = results.find(body); found != results.end())
        return callback(found->second);
    callback(fail(Error{.code = 1, .message = "No answer for the script.", .detail = body}));
}

void FakePage::addScriptMessageHandler(const std::string& name, const std::string& world, MessageHandler handler) {
    // A second handler for the same world and name replaces the first.
    m_handlers[{world, name}] = std::move(handler);
}

void FakePage::removeScriptMessageHandler(const std::string& name, const std::string& world) {
    m_handlers.erase({world, name});
}

Result<ui::ImageRef> FakePage::snapshot() {
    return fail(Error{.code = 1, .message = "A fake page draws nothing."});
}

// False means that no handler is registered under exactly this world and name.
bool FakePage::post(const std::string& name, const nlohmann::json& body, const std::string& world) {
    const auto found = m_handlers.find({world, name});
    if (found == m_handlers.end())
        return false;
    auto handler = found->second; // the handler may remove itself
    handler(body);
    return true;
}

bool FakePage::hasHandler(const std::string& name, const std::string& world) const {
    return m_handlers.contains({world, name});
}

} // namespace tarvel::platform
