#pragma once

namespace tarvel {

// Which way the article viewer moves to another article: towards the next one the page moves up, towards the
// previous one down. The raw values are the reverse of the pull indicator's `PullView::Direction`.
enum class AnimationDirection : int { next = 0, previous = 1 };

} // namespace tarvel
