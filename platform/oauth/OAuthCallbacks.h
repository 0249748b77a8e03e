#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel::platform {

// Posted for every callback URL handed over, before a flow sees it; no object, {"url": std::string}. Sign-ins that
// run their own exchange (the read-later service's) wait for it.
inline constexpr std::string_view kOAuthCallbackNotification = "OAuthCallbackNotification";

// Where the URL router hands the authorisation answers ("tarvel5://oauth/…", "tkit4://oauth/…"), and where the
// pending flows wait for them. A flow takes at most one URL, and only while it is pending: a URL that no pending
// flow claims (a second copy of an answer, an answer after a cancel) does nothing. Thread: main.
class OAuthCallbacks final {
public:
    OAuthCallbacks() = delete;

    // Whether the URL is on one of the program's callback schemes and paths.
    static bool isCallbackURL(std::string_view url);
    // Posts the notification, then offers the URL to the pending flows, oldest first; true when one took it.
    static bool handle(std::string_view url);

    // Answers true to take the URL, which ends the wait.
    using Offer = std::function<bool(const std::string& url)>;

    // A wait, ended when destroyed, reset, or when its offer takes a URL.
    class Registration final {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { reset(); }
        void reset();

    private:
        friend class OAuthCallbacks;
        explicit Registration(std::uint64_t id) : m_id(id) {}
        std::uint64_t m_id = 0;
    };

    [[nodiscard]] static Registration wait(Offer offer);
};

} // namespace tarvel::platform
