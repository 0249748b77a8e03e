#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/CoreFeedParserBase.h"
#include "platform/support/Result.h"

namespace tarvel {

// Reads RSS (0.9x, 1.0, 2.0) and Atom into the feed record with one reading: elements are recognised by their
// lower-cased local name, a few by their qualified name ("dc:date") or their path from the root, and the text of a
// recognised element is kept as written, child elements written back as markup (escaped, so a feed's XHTML cannot
// smuggle markup through its attributes or text). Dates, HTML and addresses stay text for later steps.
// Thread: as CoreParser; parseXML on any thread, one document per call.
class CoreFeedParserXML : public CoreFeedParserBase {
public:
    static std::shared_ptr<CoreFeedParserXML> create(std::string url, std::optional<Headers> headers = std::nullopt,
                                                     std::optional<std::string> since = std::nullopt);

    // The XML-only form: reads data() as RSS or Atom and finishes.
    void parse() override;

    // The document read into the completed record for the feed's address, without a fetch. `transportCharset` (the
    // answer's Content-Type charset) is the encoding of a document that is not UTF-8 and names none of its own.
    // Relative links resolve against xml:base, then `documentAddress` (where the answer came from), else `url`.
    [[nodiscard]] static Result<Feed> parseXML(std::string_view document, std::string url,
                                               std::string_view transportCharset = {},
                                               std::string_view documentAddress = {});

protected:
    CoreFeedParserXML(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                      platform::URL requestURL);

private:
    class Elements; // the element handling, a delegate of the XML parser for one document
};

} // namespace tarvel
