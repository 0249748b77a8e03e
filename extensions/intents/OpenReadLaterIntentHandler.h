#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/intents/Handler.h"
#include "extensions/intents/ReadLaterItem.h"
#include "platform/support/Result.h"

namespace tarvel::intents {

// "open ID...": hands the first article named to the program of this settings home, which shows it. The request
// goes to the running program's "open-activity" action over the session bus; with no program there, the
// article's link goes to the desktop's handler of our scheme. Answers 2 with the activity once the request is
// delivered, 5 when the id is no record name (nothing is sent) or when neither way took it. Thread: main; it answers
// at once.
class OpenReadLaterIntentHandler final : public Handler {
public:
    static constexpr std::string_view kActivityType = "com.tarvelapp.OpenReadLaterItem";
    static constexpr std::string_view kActivityTitle = "Open in Tarvel";

    static std::vector<Resolution> resolveItem(const std::vector<ReadLaterItem>& items);
    static Response handleOpenReadLater(const std::vector<ReadLaterItem>& items);

    void handle(const Invocation& invocation, Completion completion) override;

    // 32 lower-case hexadecimal digits, as md5 gives: the id becomes part of a route, so nothing else is sent.
    static bool isRecordName(std::string_view id);
    // The program's action when it runs on the session bus, else the desktop's handler of the article's link.
    static Result<> deliver(const std::string& id);
};

} // namespace tarvel::intents
