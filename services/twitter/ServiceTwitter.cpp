#include "services/twitter/ServiceTwitter.h"

#include "store/Item-Observer.h"

namespace tarvel {

const std::string& twitterSiteOrigin() {
    static const std::string origin = "https://" + std::string(kTwitterWebHost);
    return origin;
}

const std::string& twitterDefaultAvatarURL() {
    static const std::string address =
        "https://" + std::string(kTwitterImageHost) + "/sticky/default_profile_images/default_profile_normal.png";
    return address;
}

ServiceTwitter::AvatarCache& ServiceTwitter::avatarCache() {
    static auto* cache = new AvatarCache; // never destroyed: parser threads may still write it at exit
    return *cache;
}

const LockObject& ServiceTwitter::lock() {
    static const auto* object = new LockObject;
    return *object;
}

} // namespace tarvel
