#include "services/readlater/instapaper/ServiceInstapaper.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "services/common/ServiceAddress.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel::services::instapaper {

namespace {

bool isUsableKey(std::string_view key) {
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

std::string ServiceInstapaper::apiBase() {
    auto base = serviceAddressSetting(kAPIBaseKey, kDefaultAPIBase);
    if (!base.ends_with('/'))
        base += '/';
    return base;
}

Result<platform::OAuth1::Configuration> ServiceInstapaper::consumerConfiguration() {
    auto key = ServiceClientKeys::value(ServiceClientKeys::Key::instapaperConsumerKey);
    auto secret = ServiceClientKeys::value(ServiceClientKeys::Key::instapaperConsumerSecret);
    if (!isUsableKey(key) || !isUsableKey(secret))
        return fail(Error{.domain = std::string(kErrorDomain),
                          .code = kNoConsumerKeyCode,
                          .message = platform::localizedString("Tarvel has no usable Instapaper consumer key and "
                                                               "secret. Set them in the application's settings.")});
    return platform::OAuth1::Configuration{.consumerKey = std::move(key),
                                           .consumerSecret = std::move(secret),
                                           .accessTokenURL = apiURL("oauth/access_token")};
}

} // namespace tarvel::services::instapaper
