#pragma once

#include <functional>

#include "extensions/intents/Handler.h"

namespace tarvel::intents {

// "tags": the tag names the read-later extensions offer when saving, in stored order; always 4. Thread: main; it
// answers at once.
class GetReadLaterTagsIntentHandler final : public Handler {
public:
    static Response handleGetReadLaterTags();
    void handle(const Invocation& invocation, Completion completion) override;
};

} // namespace tarvel::intents
