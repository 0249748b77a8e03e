#include "extensions/readlater/browser/host/NativeMessagingHost.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <glib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "extensions/readlater/ReadLaterWriter.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::ext {

namespace {

using nlohmann::json;

// The writer's own text for a failure it has no better word for; the popup shows it as it stands.
constexpr std::string_view kUnableToSave = "Unable to save item.";

std::string dump(const json& value) {
    // Tags come from a file another program writes: bad UTF-8 there must not stop the answer.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string failure(std::string_view message) {
    return dump(json{{"success", false}, {"message", message}});
}

std::string settings() {
    return dump(json{{"chooseTag", sharedGroupDefaults().boolValue(kReadLaterChooseTagOnSavingKey)},
                     {"tags", readLaterTags()}});
}

std::string save(const json& request) {
    // A missing address, or one of another type, goes to the writer as empty text: its refusal is the message.
    std::string url;
    if (auto found = request.find("url"); found != request.end() && found->is_string())
        url = found->get<std::string>();
    std::optional<std::string> tag;
    if (auto found = request.find("tag"); found != request.end() && !found->is_null()) {
        if (!found->is_string())
            return failure(kUnableToSave);
        if (!found->get_ref<const std::string&>().empty())
            tag = found->get<std::string>();
    }

    struct Outcome {
        std::atomic<bool> done = false;
        bool success = false;
        std::optional<std::string> message;
    };
    auto outcome = std::make_shared<Outcome>();
    auto writer = ReadLaterWriter::create();
    writer->setTag(std::move(tag));
    writer->setHandler([outcome](bool success, std::optional<std::string> message) {
        outcome->success = success;
        outcome->message = std::move(message);
        outcome->done.store(true, std::memory_order_release);
        g_main_context_wakeup(nullptr);
    });
    writer->save(url);
    // The writer reports once, also when its 10 s time-out (on this context) ends the save.
    while (!outcome->done.load(std::memory_order_acquire))
        g_main_context_iteration(nullptr, TRUE);
    // The popup shows the message as it comes: in the language of the browser that started the host.
    return dump(
        json{{"success", outcome->success},
             {"message", outcome->message ? json(platform::localizedString(*outcome->message)) : json(nullptr)}});
}

} // namespace

NativeMessagingHost::NativeMessagingHost(int input, int output) : m_input(input), m_output(output) {
}

int NativeMessagingHost::run() {
    while (true) {
        std::string message;
        switch (readFrame(message)) {
        case Frame::message:
            if (!writeFrame(answer(message)))
                return 0;
            break;
        case Frame::oversized:
            if (!writeFrame(failure(kUnableToSave)))
                return 0;
            break;
        case Frame::truncated:
            writeFrame(failure(kUnableToSave));
            return 0;
        case Frame::end:
            return 0;
        case Frame::failed:
            return 1;
        }
    }
}

std::string NativeMessagingHost::answer(std::string_view message) const {
    const json request = json::parse(message, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return failure(kUnableToSave);
    const auto type = request.find("type");
    if (type == request.end() || !type->is_string())
        return failure(kUnableToSave);
    if (*type == "settings")
        return settings();
    if (*type == "save")
        return save(request);
    return failure(kUnableToSave);
}

NativeMessagingHost::Frame NativeMessagingHost::readFrame(std::string& message) {
    char header[sizeof(std::uint32_t)];
    std::size_t got = 0;
    if (!readExactly(header, sizeof header, got))
        return Frame::failed;
    if (got == 0)
        return Frame::end;
    if (got < sizeof header)
        return Frame::truncated;
    std::uint32_t length = 0;
    std::memcpy(&length, header, sizeof length);
    if (length > kMaximumMessageBytes) {
        // Answered at once; the body is read past, so the frames after it stay in step.
        if (!skip(length))
            return Frame::failed;
        return Frame::oversized;
    }
    message.resize(length);
    if (!readExactly(message.data(), length, got))
        return Frame::failed;
    return got < length ? Frame::truncated : Frame::message;
}

bool NativeMessagingHost::skip(std::uint32_t length) {
    char buffer[16 * 1024];
    std::uint32_t left = length;
    while (left > 0) {
        std::size_t got = 0;
        const std::size_t chunk = std::min<std::size_t>(left, sizeof buffer);
        if (!readExactly(buffer, chunk, got))
            return false;
        if (got < chunk)
            return true; // the end of the input comes up as the next frame's
        left -= static_cast<std::uint32_t>(got);
    }
    return true;
}

// Reads until `length` bytes came or the input ended; false only for a read error.
bool NativeMessagingHost::readExactly(char* into, std::size_t length, std::size_t& got) {
    got = 0;
    while (got < length) {
        const ssize_t read = ::read(m_input, into + got, length - got);
        if (read == 0)
            return true;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<std::size_t>(read);
    }
    return true;
}

// False once the browser stopped reading.
bool NativeMessagingHost::writeFrame(std::string_view answer) {
    const auto length = static_cast<std::uint32_t>(answer.size());
    std::string frame(sizeof length, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(answer);
    std::size_t written = 0;
    while (written < frame.size()) {
        const ssize_t wrote = ::write(m_output, frame.data() + written, frame.size() - written);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace tarvel::ext
