#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/support/Error.h"
#include "platform/support/Result.h"
#include "store/Edit.h"

namespace tarvel {

// The edit phase every synced account type shares: sends the account's queued edits strictly one at a time, oldest
// first, and deletes each once the server took it. An edit the service has no request for, or whose data is blank,
// is deleted unsent. An edit the service refuses for good (its refusedForGood answers true) is logged once with its
// action and the answer, deleted, and the phase goes on: kept, it would stop every later run of the account at the
// same place. Any other failure ends the phase and keeps that edit and every later one queued, in order.
// Each step is a write block of its own on the writer; the service's reply may come on any thread. When the owner
// (the connector) is gone, the chain stops there without a report. Thread: start from any thread.
class Edit::Phase final {
public:
    struct Request {
        std::int64_t action = -1;
        std::string data;                // as stored
        std::vector<std::string> extIds; // itemsRead, itemsChanged, feedItemsChanged: data split at ","
    };
    using Sent = std::function<void(Result<>)>; // exactly once
    struct Service {
        std::function<bool(std::int64_t action)> handles;
        std::function<void(const Request& request, Sent sent)> send;
        // Whether a failed send's error means the service will never take that edit (a 400 of the Reader API),
        // as opposed to a failure worth retrying (no network, a time-out, a 5xx, a 429, an expired sign-in).
        // Unset: every failure is retried.
        std::function<bool(const Error& error)> refusedForGood;
        // Once, at the end: success when the queue is empty, else the failed request's error. The account's
        // pending item states recorded before the phase began may be cleared from here (Item::State::clearPrefix).
        std::function<void(Result<>)> finish;
    };

    Phase() = delete;
    static void run(std::string userId, std::weak_ptr<const void> owner, Service service);
};

} // namespace tarvel
