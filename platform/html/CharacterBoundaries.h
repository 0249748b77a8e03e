#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace tarvel::platform {

// Steps through user-perceived characters (extended grapheme clusters) of UTF-8 text. Two ASCII bytes in a row
// (CR LF aside) always meet at a boundary, so markup is stepped without ICU; the ICU iterator is opened only when a
// byte above U+007F comes near. The text must outlive this object and stay where it is.
// Thread: the caller's (one per scan).
class CharacterBoundaries final {
public:
    explicit CharacterBoundaries(std::string_view text);
    ~CharacterBoundaries();
    CharacterBoundaries(const CharacterBoundaries&) = delete;
    CharacterBoundaries& operator=(const CharacterBoundaries&) = delete;

    // The end of the character that starts at `index` (a boundary); the text's size at its end.
    std::size_t next(std::size_t index) const {
        auto size = m_text.size();
        if (index + 1 < size) {
            auto c = static_cast<unsigned char>(m_text[index]);
            auto d = static_cast<unsigned char>(m_text[index + 1]);
            if (c < 0x80 && d < 0x80)
                return c == '\r' && d == '\n' ? index + 2 : index + 1;
        } else if (index + 1 == size && static_cast<unsigned char>(m_text[index]) < 0x80) {
            return size;
        }
        return index >= size ? size : nextComplex(index);
    }

    std::string_view text() const { return m_text; }

private:
    std::size_t nextComplex(std::size_t index) const;

    struct Iterator; // the ICU details stay in the .cpp
    std::string_view m_text;
    mutable std::unique_ptr<Iterator> m_iterator;
};

} // namespace tarvel::platform
