#include "store/Edit-Phase.h"

#include <utility>

#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "store/Item-State.h"
#include "store/Store-IO.h"
#include "store/User.h"

namespace tarvel {
namespace {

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

void step(std::shared_ptr<Run> run);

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
        if (!edit) {
            run->service.finish({});
            return;
        }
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
                    logLine("Edit phase: an edit of action " + std::to_string(sent.action) +
                            " was refused for good and is dropped: " +
                            (error.detail.empty() ? error.message : error.detail));
                    removeSentThenStep(run, std::move(sent));
                    return;
                }
                run->service.finish(fail(error));
                return;
            }
            removeSentThenStep(run, std::move(sent));
        });
    });
}

} // namespace

void Edit::Phase::run(std::string userId, std::weak_ptr<const void> owner, Service service) {
    Item::State::beginEditPhase(userId);
    step(std::make_shared<Run>(Run{std::move(userId), std::move(owner), std::move(service)}));
}

} // namespace tarvel
