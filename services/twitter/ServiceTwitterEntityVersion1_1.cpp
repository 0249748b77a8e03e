#include "services/twitter/ServiceTwitterEntityVersion1_1.h"

#include "services/twitter/TweetText.h"

namespace tarvel {

std::string ServiceTwitterEntityVersion1_1::replace(std::string_view in) const {
    if (!hasPosition())
        return std::string(in);
    auto text = TweetText::markup(in);
    text.replace((*indices)[0], (*indices)[1], html());
    return text.written();
}

} // namespace tarvel
