#include "feeds/CoreFeedParserBase.h"

#include <utility>

namespace tarvel {

CoreFeedParserBase::CoreFeedParserBase(std::string url, std::optional<Headers> headers,
                                       std::optional<std::string> since, platform::URL requestURL)
    : CoreParser(std::move(url), std::move(headers), std::move(since), std::move(requestURL)) {
}

} // namespace tarvel
