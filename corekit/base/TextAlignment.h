#pragma once

namespace tarvel::corekit {

// How the lines of a text sit in their rectangle; natural follows the text's own direction. The raw values are the
// ones stored under "article.title.alignment" and never change.
enum class TextAlignment { left = 0, center = 1, right = 2, justified = 3, natural = 4 };

} // namespace tarvel::corekit
