#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "extensions/intents/Handler.h"
#include "extensions/readlater/ReadLaterWriter.h"

namespace tarvel::intents {

// "save": adds links to the read-later list in one batch save of the writer and answers 4 once they are stored,
// 100 when there is no link to save, 101 without a network and 5 for any other failure, each failure with its
// reason. The resolution lists every link given with what became of it. The links come as arguments, or one a line
// on standard input after "-". Thread: main; the writer reports on the cloud worker and the answer hops to main.
class ReadLaterIntentHandler final : public Handler {
public:
    static constexpr int kCodeNoURLs = 100;
    static constexpr int kCodeNoInternetConnection = 101;
    // What became of a link, in the resolution.
    static constexpr std::string_view kSaved = "saved";
    static constexpr std::string_view kAlreadySaved = "skipped: already saved"; // given before in the same list
    static constexpr std::string_view kNotSaved = "not saved";                  // the save failed

    // Tests hand over a record writer maker over a container they prepared.
    explicit ReadLaterIntentHandler(ext::ReadLaterWriter::CloudMaker makeCloud = nullptr);

    // One result per link, as given and in order, with its "outcome" for a save that succeeds (and the link as
    // saved, when normalising changed it): success for a link saved, unsupported for one skipped; one not-required
    // result for none.
    static std::vector<Resolution> resolveUrls(const std::vector<std::string>& urls);
    // Answers on main once the writer has reported; the writer is kept until then.
    void handleReadLater(const std::vector<std::string>& urls, std::function<void(Response)> completion);

    void handle(const Invocation& invocation, Completion completion) override;

    // The lines of the input with the blanks around them dropped, empty ones skipped, any number of them; a line
    // longer than a link may be is kept only up to one byte past that bound (which the save then skips), so a
    // runaway line cannot grow the process.
    static std::vector<std::string> readLinks(std::istream& input);

private:
    const ext::ReadLaterWriter::CloudMaker m_makeCloud;
    std::shared_ptr<ext::ReadLaterWriter> m_readLater;
};

} // namespace tarvel::intents
