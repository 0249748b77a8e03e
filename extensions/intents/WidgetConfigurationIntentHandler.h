#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/intents/Handler.h"
#include "extensions/intents/WidgetFont.h"
#include "extensions/intents/WidgetUser.h"

namespace tarvel::intents {

// "widget-options account|font" and "widget-default account|font": the choices a widget's configuration offers
// and their defaults. The accounts and rows come from the lists the program writes into the group suite, which
// this only reads; a missing or malformed list is no error, just fewer choices. Thread: main; everything answers at
// once.
class WidgetConfigurationIntentHandler final : public Handler {
public:
    struct Section {
        std::optional<std::string> title;
        std::vector<WidgetUser> options;
    };

    WidgetConfigurationIntentHandler();

    // Six sections, each present even when empty: the default, "Accounts", "Folders", "Searches", "Tags", "Feeds".
    std::vector<Section> provideAccountOptions() const;
    const WidgetUser& defaultAccount() const { return m_defaultAccount; }
    static std::vector<WidgetFont> provideFontOptions();
    static WidgetFont defaultFont();

    void handle(const Invocation& invocation, Completion completion) override;

private:
    const WidgetUser m_defaultAccount;
};

// One widget list of the group suite; entries that are not dictionaries of texts with "id", "title" and "type" are
// skipped.
std::vector<Widget::User> readWidgetList(std::string_view key);
// The name of the service an identifier begins with (the text before the first "/"), as the account list shows
// it; a service without a name of its own shows its id.
std::string serviceDisplayName(std::string_view identifier);

} // namespace tarvel::intents
