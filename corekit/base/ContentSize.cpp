/*
 * Maps a content-size category to a row of fixed point sizes and keeps the chosen category in the
 * user defaults. The first read loads the setting into a cache that later reads use, so a change
 * written to the defaults elsewhere goes unseen until the cache is dropped. Setting a category
 * updates the cache, then the defaults, then posts the notification.
 */
#include "corekit/base/ContentSize.h"

#include <algorithm>
#include <optional>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainThread.h"

namespace tarvel::corekit {
namespace {

// Values follow the field order of ContentSize, and row 0 is category -2: category 0 reads row 2,
// body 11.
constexpr ContentSize kTable[] = {
    {9, 9, 9, 9, 9, 9, 9, 26, 20, 15, 13},        // -2
    {10, 9, 9, 9, 9, 10, 9, 27, 21, 15, 13},      // -1
    {11, 10, 9, 9, 9, 11, 9, 28, 22, 16, 14},     // 0
    {12, 11, 9, 9, 10, 12, 10, 29, 23, 17, 15},   // 1
    {13, 12, 10, 10, 11, 13, 11, 30, 24, 18, 16}, // 2
    {14, 13, 11, 11, 12, 14, 12, 31, 25, 19, 17}, // 3
    {15, 14, 11, 11, 12, 15, 13, 32, 26, 20, 18}, // 4
    {16, 15, 11, 11, 12, 16, 14, 33, 27, 21, 19}, // 5
    {17, 16, 12, 11, 13, 17, 15, 34, 28, 22, 20}, // 6
    {19, 18, 14, 13, 15, 19, 17, 36, 30, 24, 22}, // 7
    {21, 20, 16, 15, 17, 21, 19, 38, 32, 26, 24}, // 8
    {23, 22, 18, 17, 19, 23, 21, 40, 34, 28, 26}, // 9
    {28, 26, 22, 20, 23, 28, 25, 44, 38, 34, 31}, // 10
    {33, 32, 26, 24, 27, 33, 30, 48, 43, 39, 37}, // 11
};

std::optional<int> s_cachedCategory; // main

// Takes 64 bits so that a huge stored integer is clamped before it is narrowed to int.
int clamped(std::int64_t category) {
    return static_cast<int>(std::clamp<std::int64_t>(category, ContentSize::kMinCategory, ContentSize::kMaxCategory));
}

} // namespace

const ContentSize& ContentSize::forCategory(int category) {
    return kTable[clamped(category) - kMinCategory];
}

int ContentSize::category() {
    TARVEL_UI_ASSERT_MAIN();
    if (s_cachedCategory)
        return clamped(*s_cachedCategory);
    auto defaults = platform::UserDefaults::standard();
    const auto stored = defaults->object(kContentSizeCategoryKey);
    const auto integer = stored && stored->isInteger() ? stored->integerValue() : std::nullopt;
    if (integer) {
        // Only the cache gets the clamped value: a stored 40 reads as 11 while the defaults keep
        // 40.
        s_cachedCategory = clamped(*integer);
        return *s_cachedCategory;
    }
    defaults->set(2, kContentSizeCategoryKey);
    s_cachedCategory = 2;
    return 2;
}

void ContentSize::setCategory(int category) {
    TARVEL_UI_ASSERT_MAIN();
    const int value = clamped(category);
    // An empty cache never equals the value, so a first set before any read stores and posts even
    // if the setting already matches.
    if (s_cachedCategory == value)
        return;
    // Cached before the post, so a category() call made in response gets the new value.
    s_cachedCategory = value;
    platform::UserDefaults::standard()->set(value, kContentSizeCategoryKey);
    platform::NotificationCenter::defaultCenter().post(std::string(kFontDidChangeDefaults));
}

void ContentSize::forgetCachedCategory() {
    s_cachedCategory.reset();
}

double ContentSize::pointSize(std::string_view textStyle) const {
    if (textStyle == "callout")
        return callout;
    if (textStyle == "caption1")
        return caption1;
    if (textStyle == "caption2")
        return caption2;
    if (textStyle == "footnote")
        return footnote;
    if (textStyle == "headline")
        return headline;
    if (textStyle == "subheadline")
        return subheadline;
    if (textStyle == "largeTitle")
        return largeTitle;
    if (textStyle == "title1")
        return title1;
    if (textStyle == "title2")
        return title2;
    if (textStyle == "title3")
        return title3;
    return body;
}

} // namespace tarvel::corekit
