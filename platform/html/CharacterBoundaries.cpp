/*
 * Finds where a character ends when two neighbouring ASCII bytes do not settle it. The first such
 * call opens an ICU character iterator over the text and keeps it for later calls, which ask it
 * for the boundary after `index`. Where ICU gives none, the step is one code point, so a scan
 * still moves forward.
 */
#include "platform/html/CharacterBoundaries.h"

#include <algorithm>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace tarvel::platform {

struct CharacterBoundaries::Iterator {
    UText* text = nullptr;
    UBreakIterator* breaks = nullptr;

    // The break iterator reads from the text, so it is closed first.
    ~Iterator() {
        if (breaks)
            ubrk_close(breaks);
        if (text)
            utext_close(text);
    }
};

CharacterBoundaries::CharacterBoundaries(std::string_view text) : m_text(text) {
}

CharacterBoundaries::~CharacterBoundaries() = default;

std::size_t CharacterBoundaries::nextComplex(std::size_t index) const {
    if (!m_iterator) {
        auto iterator = std::make_unique<Iterator>();
        UErrorCode status = U_ZERO_ERROR;
        iterator->text = utext_openUTF8(nullptr, m_text.data(), static_cast<int64_t>(m_text.size()), &status);
        iterator->breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_SUCCESS(status))
            ubrk_setUText(iterator->breaks, iterator->text, &status);
        // A null `breaks` is stored like a working one, so a failed opening is not tried again on
        // each call.
        if (U_FAILURE(status) && iterator->breaks) {
            ubrk_close(iterator->breaks);
            iterator->breaks = nullptr;
        }
        m_iterator = std::move(iterator);
    }
    if (m_iterator->breaks) {
        int32_t following = ubrk_following(m_iterator->breaks, static_cast<int32_t>(index));
        if (following != UBRK_DONE && static_cast<std::size_t>(following) > index)
            return std::min(static_cast<std::size_t>(following), m_text.size());
    }
    // Without ICU (or on bytes it will not step), fall back to one code point.
    std::size_t end = index + 1;
    // Passes the continuation bytes (10xxxxxx): from the C3 of C3 A9 at 0, the end is 2.
    while (end < m_text.size() && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
        ++end;
    return end;
}

} // namespace tarvel::platform
