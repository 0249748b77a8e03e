#pragma once

#include <string>
#include <unordered_map>

#include "platform/support/Monitor.h"

namespace tarvel {

// The Twitter web site, secure scheme and host, no trailing slash: tweet, profile, hashtag and timeline addresses
// begin with it.
const std::string& twitterSiteOrigin();
// The service's default profile picture, for users who have none of their own.
const std::string& twitterDefaultAvatarURL();

// A signed-in Twitter account, which lends its authorisation to the local account's Twitter timelines. Thread: any
// for what is declared here.
class ServiceTwitter {
public:
    struct v1_1; // the API 1.1 records, ServiceTwitter-Records.h

    // Screen name to avatar address, exactly as the service sends them. The tweet renderer writes it and the avatar
    // lookup reads it, each access under lock(); it lives as long as the process and is never cleared.
    using AvatarCache = std::unordered_map<std::string, std::string>;
    static AvatarCache& avatarCache(); // lock()
    static const LockObject& lock();
};

} // namespace tarvel
