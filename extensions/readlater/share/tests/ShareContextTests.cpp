/*
 * Checks what the share context hands over from its three sources: arguments, a pipe's descriptor
 * and the clipboard. Each test builds attachments through makeShareContext or fileTextAttachment
 * and asks what they can load. The text comes through a callback, so loadedText runs the main loop
 * until the answer is there. Arguments pass unchanged, while piped and copied text is trimmed, and
 * text above kMaximumShareInputBytes gives an empty optional instead of a shortened string.
 */
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "extensions/readlater/share/ShareContext.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ext {
namespace {

// What an attachment's text load gives, with the main loop run until it answers.
std::optional<std::string> loadedText(ItemProvider& attachment) {
    bool answered = false;
    std::optional<std::string> text;
    attachment.loadText([&](std::optional<std::string> loaded) {
        text = std::move(loaded);
        answered = true;
    });
    // A timeout records a failure without stopping the test, so the caller then compares against
    // an empty optional.
    EXPECT_TRUE(test::runMainUntil([&] { return answered; }, std::chrono::seconds(30)));
    return text;
}

TEST(ShareContext, EachArgumentIsAnAttachmentAndALinkIsAURL) {
    struct ArgumentCase {
        const char* argument;
        bool url;
    };
    const ArgumentCase cases[] = {
        {"https://x.org/a", true}, {"ftp://x.org/a", true}, // the writer refuses its scheme, after showing it
        {"see this", false},       {"x.org/a", false},      {"", false},
    };
    std::vector<std::string> arguments;
    for (const auto& c : cases)
        arguments.emplace_back(c.argument);
    const auto context = makeShareContext(arguments);
    ASSERT_EQ(context->inputItems.size(), 1u);
    const auto& attachments = context->inputItems[0].attachments;
    ASSERT_EQ(attachments.size(), std::size(cases));
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        SCOPED_TRACE(cases[i].argument);
        EXPECT_EQ(attachments[i]->canLoadURL(), cases[i].url);
        EXPECT_TRUE(attachments[i]->canLoadText());
        // The empty argument must come back as an empty string, not as an empty optional.
        EXPECT_EQ(loadedText(*attachments[i]), cases[i].argument) << "as given, untrimmed";
    }
}

TEST(ShareContext, PipedTextIsTrimmedAndBounded) {
    struct PipeCase {
        const char* name;
        std::string written;
        std::optional<std::string> text;
    };
    // The link's prefix is 14 bytes long, so the filler brings the whole to exactly
    // kMaximumShareInputBytes.
    const std::string atBound = "https://x.org/" + std::string(kMaximumShareInputBytes - 14, 'a');
    const PipeCase cases[] = {
        {"a link with its line break", "  https://x.org/a\n", "https://x.org/a"},
        {"nothing", "", ""},
        {"exactly the bound", atBound, atBound},
        {"one byte more", atBound + "a", std::nullopt},
        {"far more", std::string(4 * kMaximumShareInputBytes, 'a'), std::nullopt},
        {"not UTF-8", "https://x.org/\xff", std::nullopt},
    };
    std::signal(SIGPIPE, SIG_IGN); // the writer's end may still be sending when the read end closes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // More than a pipe holds: the writer runs beside the read, and the read end closes only after the answer.
        std::thread writer([&] {
            std::size_t sent = 0;
            // One write may take just part of the data, so the loop goes on from what was sent.
            // With SIGPIPE ignored, a write after the read end closed returns an error, which ends
            // the loop.
            while (sent < c.written.size()) {
                const auto wrote = ::write(ends[1], c.written.data() + sent, c.written.size() - sent);
                if (wrote <= 0)
                    break;
                sent += static_cast<std::size_t>(wrote);
            }
            ::close(ends[1]);
        });
        auto attachment = fileTextAttachment(ends[0]);
        EXPECT_FALSE(attachment->canLoadURL());
        EXPECT_EQ(loadedText(*attachment), c.text);
        ::close(ends[0]); // a writer still sending past the bound stops here
        // The join has to follow the close: with four times the bound to send, the thread can be
        // blocked in write with nobody reading, and would never end.
        writer.join();
    }
}

TEST(ShareContext, WithoutArgumentsTheClipboardsTextIsReadAndBounded) {
    test::initGtk();
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    const auto context = makeShareContext({});
    ASSERT_EQ(context->inputItems.size(), 1u);
    ASSERT_EQ(context->inputItems[0].attachments.size(), 1u);
    // The same attachment serves the three loads below, so each load has to read the clipboard as
    // it is then, not as it was when the context was made.
    auto& attachment = *context->inputItems[0].attachments[0];
    EXPECT_FALSE(attachment.canLoadURL());

    gdk_clipboard_set_text(clipboard, " https://x.org/copied\r\n");
    EXPECT_EQ(loadedText(attachment), "https://x.org/copied");
    gdk_clipboard_set_text(clipboard, std::string(kMaximumShareInputBytes + 1, 'a').c_str());
    EXPECT_EQ(loadedText(attachment), std::nullopt);
    gdk_clipboard_set_content(clipboard, nullptr);
    EXPECT_EQ(loadedText(attachment), std::nullopt) << "an empty clipboard gives nothing";
}

} // namespace
} // namespace tarvel::ext
