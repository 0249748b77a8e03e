#include "platform/support/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tarvel {

void logLine(std::string_view line) {
    static std::mutex lock;
    std::string text(line);
    text += '\n';
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace tarvel
