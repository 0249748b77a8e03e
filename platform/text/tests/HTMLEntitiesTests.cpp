/*
 * Checks the decoding of HTML character references and the removal of comments, mostly through
 * tables of input and expected output run by one template helper. Separate tests pin the contents
 * of the name table, feed in comments of several megabytes, and decode on eight threads at once.
 * What cannot be decoded or closed is expected back unchanged.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/HTMLEntities.h"

namespace tarvel {
namespace {

struct EntityCase {
    std::string_view input;
    std::string_view output;
};

// Taking the array by reference lets N be deduced, and the transform is a parameter so that one
// loop serves the single-reference decoder, the whole-text decoder and the comment remover.
template <std::size_t N, typename Transform> void expectEachEntity(const EntityCase (&cases)[N], Transform transform) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(transform(c.input), c.output);
    }
}

// The input is one whole reference. Surrogates such as D800 and numbers past 10FFFF are no
// characters and stay as written; 1114112 is the first number past that end. A plus sign is
// accepted, a minus sign or a capital X is not.
TEST(HTMLEntities, DecodesOneReference) {
    const EntityCase cases[] = {
        {"&amp;", "&"},
        {"&AMP;", "&"},
        {"&Amp;", "&Amp;"}, // names are case-sensitive
        {"&nbsp;", "\u00A0"},
        {"&hellip;", "\u2026"},
        {"&Afr;", "\U0001D504"},
        {"&angst;", "\u212B"},
        {"&race;", "\u29DA"},
        {"&NotEqualTilde;", "&NotEqualTilde;"}, // two code points in the standard: not in the table
        {"&bsolhsub;", "&bsolhsub;"},
        {"&xi;", "\u03BE"}, // a name, not hexadecimal
        {"&&amp;;", "&"},
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#x0041;", "A"},
        {"&#X41;", "&#X41;"},
        {"&#+65;", "A"},
        {"&#-65;", "&#-65;"},
        {"&#0;", "\uFFFD"}, // never a NUL
        {"&#x0;", "\uFFFD"},
        {"&#xD800;", "&#xD800;"},
        {"&#1114112;", "&#1114112;"},
        {"&#99999999999999999999999;", "&#99999999999999999999999;"},
        {"&#x10FFFF;", "\U0010FFFF"},
        {"&#x;", "&#x;"},
        {"&;", "&;"},
        {"&#;", "&#;"},
    };
    expectEachEntity(cases, decodingHTMLEntityReference);
}

// The exact counts catch a lost or added name that the samples would miss.
TEST(HTMLEntities, HoldsTheSingleCodePointNames) {
    const auto& table = htmlNamedCharacterReferences();
    EXPECT_EQ(table.size(), 2031u);
    EXPECT_EQ(table.at("Tab"), 0x9u);
    EXPECT_EQ(table.at("zopf"), 0x1D56Bu);
    EXPECT_EQ(table.at("ohm"), 0x2126u);
    EXPECT_EQ(table.at("varphi"), 0x3C6u);
    EXPECT_EQ(table.at("UnderBar"), 0x332u);
    EXPECT_FALSE(table.contains("suphsol"));
    // Adds a bool for each entry, which counts the code points that need two units in UTF-16.
    std::size_t astral = 0;
    for (const auto& [name, codePoint] : table)
        astral += codePoint > 0xFFFF;
    EXPECT_EQ(astral, 133u);
}

// Decoded output is not read again: "&amp;lt;" becomes "&lt;" and stops there. Decoding twice
// would turn text that shows a tag into a real tag.
TEST(HTMLEntities, DecodesEveryReferenceOfATextOnce) {
    const EntityCase cases[] = {
        {"a &lt;b&gt; c", "a <b> c"},
        {"&amp;lt;", "&lt;"},
        {"Fish & Chips &amp; Peas", "Fish & Chips &amp; Peas"}, // the stray "&" swallows the reference
        {"AT&T", "AT&T"},
        {"x &amp", "x &amp"},
        {"plain text", "plain text"},
        {"\U0001F600&#x1F600;&#128512;", "\U0001F600\U0001F600\U0001F600"},
        {"", ""},
    };
    expectEachEntity(cases, decodingHTMLEntities);
}

// The closing mark may share its hyphens with the opening one, so "<!-->" is a complete comment.
// An opening that is never closed stays, with the text after it.
TEST(HTMLEntities, RemovesCompleteComments) {
    const EntityCase cases[] = {
        {"a<!-- x -->b<!-- y -->c", "abc"},
        {"a<!-- one\ntwo\r\nthree -->b", "ab"},
        {"a<!-->b", "ab"},
        {"a<!--->b", "ab"},
        {"a<!-- open", "a<!-- open"},
        {"a<!-- x -->b<!-- open", "ab<!-- open"},
        {"\U0001F600<!-- x -->\U0001F600", "\U0001F600\U0001F600"},
        {"<!-- a <!-- b --> c -->", " c -->"}, // comments do not nest
        {"no comments", "no comments"},
    };
    expectEachEntity(cases, removingHTMLComments);
}

TEST(HTMLEntities, HandlesLargePagesWithoutDeepRecursion) {
    // One comment of several megabytes: a backtracking regular expression overflows the stack here.
    std::string page = "a<!--";
    // 8 << 20 is 8388608 bytes, so recursion that goes one level deeper for each character would
    // run out of stack.
    page.append(8 << 20, 'x');
    page += "-->b";
    EXPECT_EQ(removingHTMLComments(page), "ab");
    std::string open = "a<!--";
    // Hyphens make each position look like the start of "-->", yet none closes the comment, so the
    // text must come back whole.
    open.append(8 << 20, '-');
    EXPECT_EQ(removingHTMLComments(open), open);
}

TEST(HTMLEntities, BuildsTheTableOnceUnderConcurrentFirstUse) {
    // Sized before the threads start: each writes its own element, and the vector never moves
    // while they run.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = decodingHTMLEntities("&eacute;&Afr;&#233;"); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "\u00E9\U0001D504\u00E9");
}

} // namespace
} // namespace tarvel
