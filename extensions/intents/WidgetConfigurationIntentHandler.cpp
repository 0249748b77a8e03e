#include "extensions/intents/WidgetConfigurationIntentHandler.h"

#include <algorithm>
#include <map>
#include <utility>

#include "extensions/shared/SharedDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/LocalizedCompare.h"

namespace tarvel::intents {

namespace {

// Written by the program after each sync.
constexpr std::string_view kWidgetUsersKey = "widget-users";
constexpr std::string_view kWidgetStreamsKey = "widget-streams";

constexpr std::string_view kUsage = "usage: tarvel-intents widget-options account|font\n"
                                    "       tarvel-intents widget-default account|font";

} // namespace

std::vector<Widget::User> readWidgetList(std::string_view key) {
    std::vector<Widget::User> entries;
    const auto list = ext::sharedGroupDefaults().array(key);
    if (!list)
        return entries;
    for (const auto& value : *list) {
        const auto* entry = value.dictionary();
        if (!entry)
            continue;
        const bool allTexts = std::all_of(entry->begin(), entry->end(),
                                          [](const auto& field) { return field.second.string() != nullptr; });
        const auto id = entry->find("id"), title = entry->find("title"), type = entry->find("type");
        if (!allTexts || id == entry->end() || title == entry->end() || type == entry->end())
            continue;
        entries.push_back({*id->second.string(), *title->second.string(), *type->second.string()});
    }
    return entries;
}

std::string serviceDisplayName(std::string_view identifier) {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"Cloud", "Feeds (Cloud Sync)"},    {"ReadLater", "Read Later (Cloud Sync)"}, {"FeedWrangler", "Feed Wrangler"},
        {"TheOldReader", "The Old Reader"}, {"BazQuxReader", "BazQux Reader"},
    };
    const auto service = identifier.substr(0, identifier.find('/'));
    const auto found = names.find(service);
    return found == names.end() ? std::string(service) : found->second;
}

WidgetConfigurationIntentHandler::WidgetConfigurationIntentHandler()
    : m_defaultAccount{"all", "All", "Display articles from all accounts", std::nullopt} {
}

std::vector<WidgetConfigurationIntentHandler::Section> WidgetConfigurationIntentHandler::provideAccountOptions() const {
    const auto accounts = readWidgetList(kWidgetUsersKey);
    auto streams = readWidgetList(kWidgetStreamsKey);
    std::stable_sort(streams.begin(), streams.end(), [](const Widget::User& left, const Widget::User& right) {
        return localizedCompare(left.title, right.title) < 0;
    });

    // Other kinds are not offered. Accounts hand their titles down to feeds, folders, tags and searches, in that order.
    constexpr std::string_view kinds[] = {"Feed", "Folder", "Tag", "SavedSearch"};
    std::map<std::string, std::vector<WidgetUser>, std::less<>> byKind;
    for (const auto& stream : streams)
        if (std::find(std::begin(kinds), std::end(kinds), stream.type) != std::end(kinds))
            byKind[stream.type].push_back({stream.id, stream.title, serviceDisplayName(stream.id), stream.type});

    std::vector<WidgetUser> accountOptions;
    for (const auto& account : accounts) {
        accountOptions.push_back({account.id, account.title, serviceDisplayName(account.id), std::nullopt});
        // A row's id is its account's id, "/" and more: "Local/1" must not title the rows of "Local/12".
        const std::string prefix = account.id + "/";
        for (const auto kind : kinds)
            for (auto& option : byKind[std::string(kind)])
                if (option.identifier.starts_with(prefix))
                    option.subtitle = account.title;
    }

    return {
        {std::nullopt, {m_defaultAccount}},       {"Accounts", std::move(accountOptions)},
        {"Folders", std::move(byKind["Folder"])}, {"Searches", std::move(byKind["SavedSearch"])},
        {"Tags", std::move(byKind["Tag"])},       {"Feeds", std::move(byKind["Feed"])},
    };
}

std::vector<WidgetFont> WidgetConfigurationIntentHandler::provideFontOptions() {
    return {{"sf-default", "System"}, {"sf-rounded", "Rounded"}, {"sf-serif", "Serif"}, {"sf-compact", "Compact"}};
}

WidgetFont WidgetConfigurationIntentHandler::defaultFont() {
    return {"sf-compact", "Compact"};
}

void WidgetConfigurationIntentHandler::handle(const Invocation& invocation, Completion completion) {
    if (invocation.arguments.size() != 1)
        return completion(
            fail(Error{.message = std::string(kUsage), .detail = invocation.subcommand + " takes account or font"}));
    const std::string& parameter = invocation.arguments.front();
    const bool options = invocation.subcommand == "widget-options";
    Response response{kCodeSuccess};
    if (parameter == "account" && options) {
        auto sections = nlohmann::ordered_json::array();
        for (const auto& section : provideAccountOptions()) {
            nlohmann::ordered_json object = {{"title", nullptr}, {"options", jsonList(section.options)}};
            if (section.title)
                object["title"] = *section.title;
            sections.push_back(std::move(object));
        }
        response.payload["sections"] = std::move(sections);
    } else if (parameter == "account") {
        response.payload["default"] = defaultAccount().toJSON();
    } else if (parameter == "font" && options) {
        response.payload["options"] = jsonList(provideFontOptions());
    } else if (parameter == "font") {
        response.payload["default"] = defaultFont().toJSON();
    } else {
        return completion(fail(Error{.message = std::string(kUsage),
                                     .detail = invocation.subcommand + " takes account or font, not " + parameter}));
    }
    completion(std::move(response));
}

} // namespace tarvel::intents
