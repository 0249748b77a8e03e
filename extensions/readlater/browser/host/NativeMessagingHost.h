#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel::ext {

// The browser extension's native-messaging host, `tarvel-browser-save`: the browser starts it with a pipe on each
// side and frames every message as a 32-bit length in native byte order followed by that many bytes of UTF-8 JSON.
// {"type":"settings"} is answered with the group settings the popup needs ({"chooseTag", "tags"}), {"type":"save",
// "url", "tag"} with the outcome of one save through the read-later writer ({"success", "message"}). Every frame
// gets exactly one answer; one that cannot be read gets a failure answer. Thread: main (a save iterates the default
// main context, where its time-out runs, until the writer reports).
class NativeMessagingHost final {
public:
    // The popup's messages are a few hundred bytes; a larger frame is refused rather than buffered.
    static constexpr std::uint32_t kMaximumMessageBytes = 64 * 1024;

    // Reads frames from `input` and writes answers to `output`; neither is closed here.
    NativeMessagingHost(int input, int output);

    // Answers frames until the input ends, a frame is cut short or the browser stops reading; the exit status.
    int run();
    // The answer to one message's text, unframed.
    std::string answer(std::string_view message) const;

private:
    enum class Frame { message, end, truncated, oversized, failed };

    Frame readFrame(std::string& message);
    bool skip(std::uint32_t length);
    bool readExactly(char* into, std::size_t length, std::size_t& got);
    bool writeFrame(std::string_view answer);

    const int m_input;
    const int m_output;
};

} // namespace tarvel::ext
