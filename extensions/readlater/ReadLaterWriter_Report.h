#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "extensions/readlater/ReadLaterWriter.h"
#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/CloudError.h"

namespace tarvel::ext {

// The one handler call of a save, shared with the callbacks of the save under way rather than kept in the writer,
// so that a writer let go mid-save still reports its outcome once. Thread: any (mutex).
struct ReadLaterWriter::Report {
    explicit Report(Handler toCall) : handler(std::move(toCall)) {}

    // The first call reaches the handler; later ones, and any after the writer dropped it, nothing.
    void deliver(bool success, std::optional<std::string> message) {
        Handler taken;
        {
            std::lock_guard lock(mutex);
            taken = std::move(handler);
            handler = nullptr;
        }
        if (taken)
            taken(success, std::move(message));
    }
    void fail(std::string_view message) { deliver(false, std::string(message)); }
    void drop() {
        std::lock_guard lock(mutex);
        handler = nullptr;
    }

    std::mutex mutex;
    Handler handler; // mutex
};

// The failure an account status stands for, none when the account is available: the single and the batch save
// check the account alike.
std::optional<std::string_view> accountFailureMessage(cloud::AccountStatus status,
                                                      const std::optional<cloud::CloudError>& error);
// Longer than ReadLaterWriter::kMaximumTagCharacters.
bool isTagTooLong(const std::optional<std::string>& tag);

} // namespace tarvel::ext
