#include "feeds/SocialFeedRoute.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace tarvel {

namespace {

struct Table {
    std::mutex lock;
    std::vector<std::shared_ptr<const SocialFeedRoute>> routes; // lock
};

Table& table() {
    static auto* routes = new Table; // never destroyed: parsers may still ask while the program exits
    return *routes;
}

} // namespace

void SocialFeedRoutes::install(SocialFeedRoute route) {
    auto& routes = table();
    std::lock_guard guard(routes.lock);
    auto installed = std::make_shared<const SocialFeedRoute>(std::move(route));
    auto same = std::find_if(routes.routes.begin(), routes.routes.end(),
                             [&](const auto& each) { return each->name == installed->name; });
    if (same != routes.routes.end())
        *same = std::move(installed);
    else
        routes.routes.push_back(std::move(installed));
}

void SocialFeedRoutes::uninstall(std::string_view name) {
    auto& routes = table();
    std::lock_guard guard(routes.lock);
    std::erase_if(routes.routes, [&](const auto& each) { return each->name == name; });
}

std::shared_ptr<const SocialFeedRoute> SocialFeedRoutes::route(std::string_view url) {
    std::vector<std::shared_ptr<const SocialFeedRoute>> routes;
    {
        auto& installed = table();
        std::lock_guard guard(installed.lock);
        routes = installed.routes;
    }
    // Matched outside the lock: a route's test may read settings or take locks of its own.
    for (const auto& route : routes)
        if (route->matches(url))
            return route;
    return nullptr;
}

} // namespace tarvel
