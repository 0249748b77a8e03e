#pragma once

#include <cstddef>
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
// (the connector) is gone, the chain stops there without a report and deletes nothing. Thread: start from any thread.
//
// A service that sets prepare instead of send runs in blocks: one write block takes the head of the queue (up to
// kBlockEdits edits or kBlockIds ids) and prepares each edit there; the sendings then go out one after another, each
// started from the previous one's answer on whatever thread that came, and a single write block deletes every
// answered edit once the last answer is in or one failed, then takes the next block. That saves a writer round trip
// and a commit per edit; an answered edit is sent again only when the program ends (or the owner goes) before
// that block ran.
class Edit::Phase final {
public:
    static constexpr std::size_t kBlockEdits = 100;
    // The article ids of list edits (three full edits of 400 at most held at once); any other edit counts as one.
    static constexpr std::size_t kBlockIds = 1200;

    struct Request {
        std::int64_t action = -1;
        std::string data;                // as stored
        std::vector<std::string> extIds; // itemsRead, itemsChanged, feedItemsChanged: data split at ","
    };
    using Sent = std::function<void(Result<>)>; // exactly once
    // A prepared edit's request to the server, made on the writer and run later on any thread.
    using Sending = std::function<void(Sent sent)>;
    struct Service {
        std::function<bool(std::int64_t action)> handles;
        std::function<void(const Request& request, Sent sent)> send;
        // On the writer, inside the block that read the edit: its sending, or none when there is nothing to send
        // (the edit is then deleted unsent). Set, it is used instead of send.
        std::function<Sending(const Request& request, platform::Database& database)> prepare;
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
