#pragma once

#include <string>
#include <string_view>

namespace tarvel::platform {

// How the reading aid bolds word beginnings: fixation 1 bolds the largest share of each word and 5 the smallest;
// saccade n bolds every n-th word; opacity (80 to 100 percent) is the ink of the bolded part. Out-of-range values
// are clamped.
struct ReadingAidOptions {
    int fixation = 1;
    int saccade = 1;
    int opacity = 100;
};

// How many of a word's characters (grapheme clusters) are bolded; at least one.
int readingAidBoldLength(int characters, int fixation);

// The HTML with the leading part of each word of its text wrapped in "<b>…</b>": only text between tags is
// touched, never tags, comments, entities or the insides of script, style, pre and textarea. Plain text
// (isText) is escaped first. Words follow the Unicode word rules, so non-Latin scripts split as their readers
// expect; numbers and punctuation are never bolded.
std::string readingAidHTML(std::string_view input, const ReadingAidOptions& options, bool isText = false);

} // namespace tarvel::platform
