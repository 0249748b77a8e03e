#include "platform/oauth/OAuthCallbacks.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace tarvel::platform {

namespace {

struct Waits {
    // Recursive: an offer may end its own flow's or another flow's wait while being asked.
    std::recursive_mutex lock;
    std::uint64_t nextId = 1;                               // lock
    std::map<std::uint64_t, OAuthCallbacks::Offer> pending; // lock; ids grow, so the map is oldest first
};

Waits& waits() {
    static auto* shared = new Waits(); // outlives every flow
    return *shared;
}

} // namespace

bool OAuthCallbacks::isCallbackURL(std::string_view url) {
    return url.rfind("tarvel5://oauth/", 0) == 0 || url.rfind("tkit4://oauth/", 0) == 0;
}

bool OAuthCallbacks::handle(std::string_view url) {
    const std::string text(url);
    NotificationCenter::defaultCenter().post(std::string(kOAuthCallbackNotification), {}, {{"url", text}});
    auto& shared = waits();
    std::lock_guard guard(shared.lock);
    std::vector<std::uint64_t> ids;
    for (const auto& entry : shared.pending)
        ids.push_back(entry.first);
    for (auto id : ids) {
        auto found = shared.pending.find(id);
        if (found == shared.pending.end())
            continue; // ended by an earlier offer
        auto offer = found->second;
        if (offer(text)) {
            shared.pending.erase(id);
            return true;
        }
    }
    return false;
}

OAuthCallbacks::Registration OAuthCallbacks::wait(Offer offer) {
    auto& shared = waits();
    std::lock_guard guard(shared.lock);
    const auto id = shared.nextId++;
    shared.pending.emplace(id, std::move(offer));
    return Registration(id);
}

OAuthCallbacks::Registration::Registration(Registration&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {
}

OAuthCallbacks::Registration& OAuthCallbacks::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void OAuthCallbacks::Registration::reset() {
    if (m_id == 0)
        return;
    auto& shared = waits();
    std::lock_guard guard(shared.lock);
    shared.pending.erase(m_id);
    m_id = 0;
}

} // namespace tarvel::platform
