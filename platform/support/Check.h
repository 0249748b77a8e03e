#pragma once

namespace tarvel::platform {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

} // namespace tarvel::platform

// A broken invariant is a bug, not a result: abort with file and line in every build.
#define TARVEL_CHECK(condition)                                                                                        \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::tarvel::platform::checkFailed(#condition, __FILE__, __LINE__);                                           \
    } while (false)
