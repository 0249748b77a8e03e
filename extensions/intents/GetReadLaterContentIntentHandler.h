#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extensions/intents/Handler.h"
#include "extensions/intents/ReadLaterItem.h"
#include "extensions/readlater/ReadLaterWriter.h"

namespace tarvel::cloud {
class Record;
}

namespace tarvel::intents {

// "content ID...": the stored HTML of the first article named, with the program's image schemes given back as
// plain addresses. Answers 4 with "item" (an empty display string when the article has no usable HTML yet) and 5
// with its reason when no article is named, none of that id is stored ("no such article"), there is no account, or
// the fetch fails. Thread: main; the answer comes on main.
class GetReadLaterContentIntentHandler final : public Handler {
public:
    explicit GetReadLaterContentIntentHandler(ext::ReadLaterWriter::CloudMaker makeCloud = nullptr);

    // One item: success; several: choose among them; none: a value is needed.
    static std::vector<Resolution> resolveItem(const std::vector<ReadLaterItem>& items);
    void handleGetReadLaterContent(const std::vector<ReadLaterItem>& items, std::function<void(Response)> completion);

    void handle(const Invocation& invocation, Completion completion) override;

private:
    const std::shared_ptr<ext::CloudLater> m_coreCloud;
};

// The downloaded readable page, else the article's own HTML, each only when not blank and not the placeholder the
// program replaces once it has the page; else empty.
std::string readLaterContent(const cloud::Record& record);
// "tarvel-http://" and "tarvel-https://", the program's image schemes, as the plain addresses they stand for.
std::string withPlainImageAddresses(std::string html);

} // namespace tarvel::intents
