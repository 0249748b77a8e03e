/*
 * Drains an account's queue of edits in one of two loops, chosen by whether the service sets
 * prepare. Without it, step sends the queue's head and removeSentThenStep deletes it and calls
 * step again; with it, takeBlock, sendNext and finishBlock form the cycle. The closures waiting
 * for a write block or a reply share one Run, and that sharing keeps it alive between steps. No
 * database object travels with a reply: the stamp, action and data copied into a Sent do, and the
 * edit is looked up again by them.
 */
#include "store/Edit_Phase.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "store/Item_State.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace tarvel {
namespace {

// The owner is held weakly, so a reply still under way does not prolong its life through this
// struct; the callbacks check it before they touch the queue or the service.
struct Run {
    std::string userId;
    std::weak_ptr<const void> owner;
    Edit::Phase::Service service;
};

// What identifies the edit that was sent, so that the write block after the reply deletes that one and no other.
struct Sent {
    double stamp;
    std::int64_t action;
    std::string data;
};

bool isListAction(std::int64_t action) {
    using Action = Edit::Action;
    return action == static_cast<std::int64_t>(Action::itemsRead) ||
           action == static_cast<std::int64_t>(Action::itemsChanged) ||
           action == static_cast<std::int64_t>(Action::feedItemsChanged);
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and text without a comma gives itself as
// the one part. For the last piece the length passed to substr runs past the end, which substr
// cuts to what is left.
std::vector<std::string> split(const std::string& data) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto comma = data.find(',', start);
        parts.push_back(data.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

void logRefused(std::int64_t action, const Error& error) {
    logLine("Edit phase: an edit of action " + std::to_string(action) +
            " was refused for good and is dropped: " + (error.detail.empty() ? error.message : error.detail));
}

void step(std::shared_ptr<Run> run);

// The head is read anew because the queue may have changed while the request was out. A head
// differing in stamp, action or data is left alone.
void removeSentThenStep(std::shared_ptr<Run> run, Sent sent) {
    Store::IO::writer()->perform(true, [run, sent = std::move(sent)](platform::Database& database) {
        if (run->owner.expired())
            return;
        if (auto user = database.object<User>(run->userId)) {
            auto head = Edit::next(database, *user);
            if (head && head->stamp() == sent.stamp && head->action() == sent.action && head->data() == sent.data)
                database.remove(head);
        }
        step(run);
    });
}

void step(std::shared_ptr<Run> run) {
    Store::IO::writer()->perform(true, [run](platform::Database& database) {
        if (run->owner.expired())
            return;
        auto user = database.object<User>(run->userId);
        auto edit = user ? Edit::next(database, *user) : nullptr;
        // A deleted account counts as an empty queue, so the phase then ends in success.
        if (!edit) {
            run->service.finish({});
            return;
        }
        // Copied out of the edit first, as the object belongs to the writer's connection while the
        // reply may arrive on another thread.
        Edit::Phase::Request request{edit->action(), edit->data(), {}};
        const bool list = isListAction(request.action);
        if (!run->service.handles(request.action) || (!list && isBlank(request.data))) {
            database.remove(edit);
            step(run);
            return;
        }
        if (list)
            request.extIds = split(request.data);
        Sent sent{edit->stamp(), request.action, request.data};
        run->service.send(request, [run, sent = std::move(sent)](Result<> result) mutable {
            if (run->owner.expired())
                return;
            if (!result) {
                const auto& error = result.error();
                if (run->service.refusedForGood && run->service.refusedForGood(error)) {
                    logRefused(sent.action, error);
                    removeSentThenStep(run, std::move(sent));
                    return;
                }
                // Here finish runs on the reply's thread, but for an empty queue it runs inside
                // the write block, so it has to cope with both.
                run->service.finish(fail(error));
                return;
            }
            removeSentThenStep(run, std::move(sent));
        });
    });
}

// The block path: the edits one write block prepared, sent in order; answered counts those whose answer is in.
// Only the chain of answers touches it, one answer at a time.
struct Block {
    struct Prepared {
        Sent identity;
        Edit::Phase::Sending sending;
    };
    std::vector<Prepared> edits;
    std::size_t answered = 0;
};

void sendNext(std::shared_ptr<Run> run, std::shared_ptr<Block> block);

// Reads and prepares the next block inside the running write block, deleting what has nothing to send, and starts
// it; an empty queue ends the phase.
void takeBlock(const std::shared_ptr<Run>& run, platform::Database& database, const User& user) {
    auto block = std::make_shared<Block>();
    std::size_t ids = 0;
    // Goes round again when a whole batch was deleted unsent. With 250 such edits the passes take
    // 100, 100 and 50, and the fourth finds the queue empty. A pass that prepares nothing has
    // deleted all it read, so the loop ends.
    while (block->edits.empty()) {
        const auto head = Edit::queue(database, user).prefix(Edit::Phase::kBlockEdits);
        if (head.empty())
            break;
        for (const auto& edit : head) {
            Edit::Phase::Request request{edit->action(), edit->data(), {}};
            const bool list = isListAction(request.action);
            Edit::Phase::Sending sending;
            if (run->service.handles(request.action) && (list || !isBlank(request.data))) {
                if (list)
                    request.extIds = split(request.data);
                // The request lives for this pass alone, so a sending has to own copies of
                // whatever it needs later.
                sending = run->service.prepare(request, database);
            }
            if (!sending) {
                database.remove(edit);
                continue;
            }
            // Counted after the edit is accepted, so the limit can be overshot: two lists of 1000
            // ids make one block of 2000, and a list larger than the limit still goes out.
            ids += std::max<std::size_t>(1, request.extIds.size());
            block->edits.push_back({{edit->stamp(), request.action, std::move(request.data)}, std::move(sending)});
            if (ids >= Edit::Phase::kBlockIds)
                break;
        }
    }
    if (block->edits.empty()) {
        run->service.finish({});
        return;
    }
    sendNext(run, std::move(block));
}

// Deletes the block's answered edits: those still queued with what was sent (usually the queue's head, unless an
// older edit came in meanwhile).
void removeAnswered(platform::Database& database, const User& user, const Block& block) {
    std::vector<const Sent*> left;
    for (std::size_t i = 0; i < block.answered; ++i)
        left.push_back(&block.edits[i].identity);
    auto take = [&](const std::shared_ptr<Edit>& edit) {
        auto found = std::find_if(left.begin(), left.end(), [&](const Sent* sent) {
            return sent->stamp == edit->stamp() && sent->action == edit->action() && sent->data == edit->data();
        });
        if (found == left.end())
            return;
        // Each answer accounts for one deletion, so of two identical queued edits with one
        // answered, one stays.
        left.erase(found);
        database.remove(edit);
    };
    const auto queue = Edit::queue(database, user);
    for (const auto& edit : queue.prefix(left.size()))
        take(edit);
    // With A, B and C answered and an older X added since, the first three are X, A and B; C is
    // found by this walk of the whole queue.
    if (!left.empty())
        for (const auto& edit : queue.objects())
            take(edit);
}

// Deletes before it reports or continues. If the third of five edits fails, answered is 2: the
// first two go, the other three stay queued, and finish gets the error.
void finishBlock(std::shared_ptr<Run> run, std::shared_ptr<Block> block, std::optional<Error> error) {
    Store::IO::writer()->perform(true, [run, block, error](platform::Database& database) {
        if (run->owner.expired())
            return;
        auto user = database.object<User>(run->userId);
        if (user)
            removeAnswered(database, *user, *block);
        if (error)
            run->service.finish(fail(*error));
        else if (!user)
            run->service.finish({});
        else
            takeBlock(run, database, *user);
    });
}

void sendNext(std::shared_ptr<Run> run, std::shared_ptr<Block> block) {
    if (block->answered == block->edits.size()) {
        finishBlock(std::move(run), std::move(block), std::nullopt);
        return;
    }
    // Moved out, so that what it holds goes once it has been handed on.
    auto sending = std::move(block->edits[block->answered].sending);
    sending([run, block](Result<> result) {
        if (run->owner.expired())
            return;
        if (!result) {
            const auto& error = result.error();
            if (!run->service.refusedForGood || !run->service.refusedForGood(error)) {
                finishBlock(run, block, error);
                return;
            }
            logRefused(block->edits[block->answered].identity.action, error);
        }
        // A refused edit counts as answered too, and so is deleted with the block.
        ++block->answered;
        sendNext(run, block);
    });
}

} // namespace

void Edit::Phase::run(std::string userId, std::weak_ptr<const void> owner, Service service) {
    // Comes before the first read of the queue, and before userId is moved away below.
    Item::State::beginEditPhase(userId);
    auto run = std::make_shared<Run>(Run{std::move(userId), std::move(owner), std::move(service)});
    if (!run->service.prepare) {
        step(std::move(run));
        return;
    }
    Store::IO::writer()->perform(true, [run](platform::Database& database) {
        if (run->owner.expired())
            return;
        if (auto user = database.object<User>(run->userId))
            takeBlock(run, database, *user);
        else
            run->service.finish({});
    });
}

} // namespace tarvel
