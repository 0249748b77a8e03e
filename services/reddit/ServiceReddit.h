#pragma once

#include <string>

namespace tarvel {

// "Tarvel.ServiceReddit": a sharing-only Reddit account whose authorisation serves the local account's Reddit
// listings. The service's answers decode into the strict records nested here (ServiceReddit-Listing.h).
class ServiceReddit {
public:
    struct Listing;
    struct ListingData;
    struct Link;
    class LinkData;
    struct Embed;
    struct Preview;
    struct Source;
    struct Media;
    struct MediaData;
    struct GalleryData;
    struct MediaMetaData;
    struct About;
    struct AboutData;
    struct Me;
};

// "https://" and the bare site domain: the host isRedditURL and every stored Reddit subscription are keyed by, so
// it stays a constant rather than a setting. No trailing "/".
std::string redditSiteOrigin();

} // namespace tarvel
