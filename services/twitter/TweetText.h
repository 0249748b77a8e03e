#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// A tweet's text on its way to markup, in the positions the service counts: a run of pieces, each one
// user-perceived character of the tweet's own text or a stretch of markup put in, with its length in Unicode scalar
// values. The tweet's own "<" and ">" are escaped only when the markup is written out, so every substitution still
// counts the original scalars and none escapes the markup another put in; "&" stays, since the service sends
// "&amp;" already. Thread: the caller's.
class TweetText final {
public:
    static TweetText text(std::string_view text);     // the tweet's own characters
    static TweetText markup(std::string_view markup); // markup, written out as it stands

    // Keeps the characters that begin before `end`, whole; for the text as it came, before any markup.
    void cut(std::int64_t end);
    // The character that begins at `start` becomes `markup`; those beginning strictly between start and end go.
    void replace(std::int64_t start, std::int64_t end, std::string_view markup);
    void append(std::string_view markup);

    std::string written() const;

private:
    struct Piece {
        std::size_t offset = 0; // into m_buffer
        std::size_t length = 0;
        std::int64_t scalars = 0;
        bool isText = false;      // the tweet's own, escaped when written
        bool isCharacter = false; // one character, else a stretch of markup not yet walked into
    };

    void appendCharacters(std::vector<Piece>& out, const Piece& stretch) const;

    std::string m_buffer; // the text, then every markup put in; pieces point into it
    std::vector<Piece> m_pieces;
};

} // namespace tarvel
