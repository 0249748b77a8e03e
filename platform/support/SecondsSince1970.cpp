#include "platform/support/SecondsSince1970.h"

#include <chrono>

namespace tarvel::platform {

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace tarvel::platform
