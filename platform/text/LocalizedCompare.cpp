#include "platform/text/LocalizedCompare.h"

#include <algorithm>
#include <memory>
#include <string>

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include "platform/support/Handle.h"
#include "platform/support/Log.h"

namespace tarvel {
namespace {

using Collator = platform::Handle<UCollator, ucol_close>;

// The collator of the user's locale (from the environment); none, with the failure logged, when it cannot be opened.
Collator openCollator() {
    // The C locale names no language, and its collation is ASCII order ("Zebra" before "apple"): use the
    // language-neutral root order instead.
    std::string_view locale = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    Collator made(ucol_open(locale == "en_US_POSIX" ? "" : locale.data(), &status));
    if (U_FAILURE(status)) {
        logLine(std::string("Collation: cannot open the collator of the user's locale (") + u_errorName(status) +
                "); comparing bytes");
        return Collator();
    }
    return made;
}

// Opened once per process; ICU allows concurrent comparisons on one collator.
const UCollator* collator() {
    static const Collator opened = openCollator();
    return opened.get();
}

std::weak_ordering byteOrder(std::string_view left, std::string_view right) {
    auto order = left.compare(right);
    return order < 0 ? std::weak_ordering::less
                     : (order > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::weak_ordering compareWith(const UCollator* collator, std::string_view left, std::string_view right) {
    if (!collator)
        return byteOrder(left, right);
    UErrorCode status = U_ZERO_ERROR;
    auto result = ucol_strcollUTF8(collator, left.data(), static_cast<int32_t>(left.size()), right.data(),
                                   static_cast<int32_t>(right.size()), &status);
    if (U_FAILURE(status)) // ICU reads ill-formed UTF-8 as U+FFFD; this is a failure of ICU itself
        return byteOrder(left, right);
    switch (result) {
    case UCOL_LESS:
        return std::weak_ordering::less;
    case UCOL_GREATER:
        return std::weak_ordering::greater;
    default:
        return std::weak_ordering::equivalent;
    }
}

} // namespace

std::weak_ordering localizedCompare(std::string_view left, std::string_view right) {
    return compareWith(collator(), left, right);
}

const UCollator* finderCollator() {
    thread_local const Collator opened = [] {
        Collator made = openCollator();
        if (made) {
            UErrorCode status = U_ZERO_ERROR;
            ucol_setStrength(made.get(), UCOL_SECONDARY);
            ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        }
        return made;
    }();
    return opened.get();
}

std::weak_ordering finderCompare(std::string_view left, std::string_view right) {
    return compareWith(finderCollator(), left, right);
}

void sortLocalized(std::vector<std::string>& names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
        return localizedCompare(left, right) < 0;
    });
}

} // namespace tarvel
