/*
 * Runs small and very large documents through XMLParser and checks the events it reports or the
 * error it answers. Recorder turns the callbacks into a text log, the parse() helper feeds it a
 * document with no transport charset, and the tests compare that log as a whole or look for a part
 * of it or of the error message. Tests that need a charset, or another delegate, build the
 * XMLParser themselves. Invalid and legacy bytes are written as hex escapes, so the expected UTF-8
 * can be checked byte by byte.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"
#include "platform/xml/XMLParser.h"

namespace tarvel::platform {
namespace {

// Writes every event as one line, so a test compares the whole stream at once.
class Recorder final : public XMLParserDelegate {
public:
    // Grows over the recorder's whole life: a second parse into the same recorder appends to it,
    // so a test that compares the whole log needs a fresh one.
    std::string log;
    int documentEnds = 0;

    void didStartElement(std::string_view localName, std::string_view namespaceURI, std::string_view qualifiedName,
                         std::span<const XMLAttribute> attributes) override {
        // Text collected so far stands before this tag in the document, so it has to be written
        // first or the log would lose document order.
        flushText();
        log += "start " + std::string(localName) + " " + std::string(qualifiedName) + " {" + std::string(namespaceURI) +
               "}";
        // Attributes keep the order in which the parser hands them over. Their namespace URI is
        // not logged, only the qualified name and the value.
        for (const auto& attribute : attributes)
            log += " " + attribute.qualifiedName() + "=" + std::string(attribute.value);
        log += "\n";
    }
    void didEndElement(std::string_view localName, std::string_view, std::string_view qualifiedName) override {
        flushText();
        log += "end " + std::string(localName) + " " + std::string(qualifiedName) + "\n";
    }
    // Only collects. The parser may cut text anywhere, for example around an entity, and logging
    // each piece would make the expected lines depend on those cuts.
    void foundCharacters(std::string_view text) override { m_text += text; }
    // Skips the buffer, so CDATA stays distinguishable from text and is logged even when it is
    // only white space. Each call gives a line of its own.
    void foundCDATA(std::string_view bytes) override {
        flushText();
        log += "cdata " + std::string(bytes) + "\n";
    }
    void parserDidEndDocument() override { ++documentEnds; }

private:
    // Writes the collected text as one line, with its leading and trailing white space. Text made
    // only of spaces and newlines is dropped, since that is mostly indentation between tags; a tab
    // or a no-break space counts as content. Only a tag or a CDATA section calls this, so text
    // after the last such event never reaches the log.
    void flushText() {
        if (m_text.find_first_not_of(" \n") != std::string::npos)
            log += "text " + m_text + "\n";
        // Cleared even when nothing was written, or the dropped indentation would turn up in front
        // of the next text.
        m_text.clear();
    }
    std::string m_text;
};

// XMLParser keeps a view of the document, not a copy. That is enough here because parse() is
// synchronous and the caller's string outlives the call, even when it is a temporary. The recorder
// keeps the events that came before a failure.
Result<> parse(std::string_view document, Recorder& recorder) {
    return XMLParser(document).parse(recorder);
}

TEST(XMLParser, ReportsNamesNamespacesAttributesTextAndCDATA) {
    Recorder recorder;
    const auto result = parse(R"(<?xml version="1.0"?>
<rss xmlns:media="http://search.yahoo.com/mrss/" xmlns="urn:default" version="2.0">
  <item><media:content url="a?x=1&amp;y=2" medium="image"/>one &amp; &lt;two&gt;<![CDATA[<b>bold</b>]]></item>
  <dc:date>undeclared prefix</dc:date>
</rss>)",
                              recorder);
    ASSERT_TRUE(result) << result.error().message;
    // The xmlns declarations are missing from the attributes and show only as the URI in braces.
    // Plain names take the default namespace, while the undeclared "dc" prefix is split off with
    // an empty URI and does not fail the parse. The entities in "one & <two>" join their
    // neighbours in one line, and CDATA keeps its markup unread.
    EXPECT_EQ(recorder.log, "start rss rss {urn:default} version=2.0\n"
                            "start item item {urn:default}\n"
                            "start content media:content {http://search.yahoo.com/mrss/} url=a?x=1&y=2 medium=image\n"
                            "end content media:content\n"
                            "text one & <two>\n"
                            "cdata <b>bold</b>\n"
                            "end item item\n"
                            "start date dc:date {}\n"
                            "text undeclared prefix\n"
                            "end date dc:date\n"
                            "end rss rss\n");
}

TEST(XMLParser, DeliversEveryEncodingAsUTF8) {
    struct Case {
        const char* name;
        std::string document;
    };
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xe9</t>";
    std::string utf16 = "\xff\xfe"; // UTF-16LE with its byte-order mark
    // ASCII in UTF-16LE is the character's byte followed by a zero byte. The zeros are appended
    // one at a time because a std::string built from a plain literal would end at the first of
    // them.
    for (char c : std::string("<t>caf")) {
        utf16 += c;
        utf16 += '\0';
    }
    // U+00E9 is E9 00 in little-endian order.
    utf16 += "\xe9";
    utf16 += '\0';
    for (char c : std::string("</t>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const Case cases[] = {
        {"declaration", latin1},
        {"byte-order mark", utf16},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf<t>caf\xc3\xa9</t>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        ASSERT_TRUE(parse(c.document, recorder));
        // One log fits all three cases: the same word arrives as the UTF-8 bytes C3 A9, and no
        // byte-order mark leaks into the text.
        EXPECT_EQ(recorder.log, "start t t {}\ntext caf\xc3\xa9\nend t t\n");
    }
}

TEST(XMLParser, StopsAtTheFirstFatalErrorAndAnswersIt) {
    Recorder recorder;
    const auto result = parse("<rss>\n<item>\n<title>cut off", recorder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, kXMLErrorDomain);
    EXPECT_NE(result.error().message.find("not well-formed XML"), std::string::npos) << result.error().message;
    // The input ends inside the title, which is on the third line, so the position has to come
    // from where parsing stopped.
    EXPECT_NE(result.error().message.find("line 3"), std::string::npos) << result.error().message;

    // The end tag of "a" arrives while "b" is still open. The element "c" after it is well-formed
    // by itself, which shows that nothing is reported once the error is found.
    Recorder mismatched;
    const auto second = parse("<a><b></a><c/>", mismatched);
    ASSERT_FALSE(second);
    EXPECT_EQ(mismatched.log.find("start c"), std::string::npos) << "no events after the error";

    // Empty input is an error, not a document without events.
    Recorder empty;
    EXPECT_FALSE(parse("", empty));
    Recorder notXML;
    EXPECT_FALSE(parse(R"({"version": "https://jsonfeed.org/version/1"})", notXML));
}

TEST(XMLParser, RefusesEntityBombsAndExternalEntities) {
    test::TempDir folder;
    const auto secret = folder.path() / "secret.txt";
    // The file really exists, so a parser that did load it would be caught. The temporary stream
    // closes at the end of this statement, which puts the content on disk before the parse.
    std::ofstream(secret) << "TOP-SECRET";

    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol0 \"lollollollollollollollollollol\">";
    // Each entity refers ten times to the one before it: lol1 stands for 10 copies of lol0, lol2
    // for 100, and lol9 for 1,000,000,000, all from a very short document.
    for (int i = 1; i < 10; ++i)
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
            // The lambda is called on the spot and returns the ten references to entity i - 1 that
            // make up the value of entity i.
            std::string refs;
            for (int j = 0; j < 10; ++j)
                refs += "&lol" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    bomb += "]><lolz>&lol9;</lolz>";
    Recorder bombed;
    EXPECT_FALSE(parse(bomb, bombed));
    EXPECT_LT(bombed.log.size(), 100'000u);

    // Whether this parse succeeds is left open; what counts is that the file's content does not
    // show up in the log.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" + secret.string() +
                                 "\">]><r>before &xxe; after</r>";
    Recorder outside;
    (void)parse(external, outside);
    EXPECT_EQ(outside.log.find("TOP-SECRET"), std::string::npos) << outside.log;

    // A parameter entity is expanded inside the DTD, not in the content, so this takes another
    // path to the loader than the general entity above.
    const std::string parameter = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" +
                                  secret.string() + "\"> %p;]><r a=\"1\">text</r>";
    Recorder parameterRecorder;
    (void)parse(parameter, parameterRecorder);
    EXPECT_EQ(parameterRecorder.log.find("TOP-SECRET"), std::string::npos) << parameterRecorder.log;
}

// A start tag "<t" with `count` attributes named `name` and a number.
std::string tagWith(std::size_t count, const std::string& name) {
    // The tag is left unfinished so that the caller can end it with "/>" or ">". A count of 2 with
    // the name "a" gives the attributes a0 and a1; the numbers keep names distinct, because a
    // repeated attribute is an error of its own. With "xmlns:p" the same code makes namespace
    // declarations.
    std::string tag = "<t";
    for (std::size_t i = 0; i < count; ++i)
        tag += " " + name + std::to_string(i) + "=\"v\"";
    return tag;
}

// Entity expansion, nesting and the attributes of one element are bounded before their cost grows: libxml2 checks
// each attribute against all before it, so 300,000 of them would take half a minute.
TEST(XMLParser, BoundsEntityExpansionNestingAndAttributes) {
    struct BoundCase {
        const char* name;
        std::string document;
        std::string message; // a part of the error's text
    };
    // A small document whose one declared entity is used until it would stand for 3 GB.
    std::string amplified = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100'000, 'x') + "\">]><r>";
    // Each reference takes 5 bytes and stands for 100,000, so the 42nd already brings the total to
    // 4,200,000, past the bound of 4,194,304.
    for (int i = 0; i < 30'000; ++i)
        amplified += "&big;";
    amplified += "</r>";
    std::string inAttribute = "<!DOCTYPE r [<!ENTITY big \"" + std::string(100'000, 'x') + "\">]><r a=\"";
    // 500 references would make one attribute value of 50 MB. Values are expanded before the start
    // tag is reported, so this bound cannot rely on text callbacks.
    for (int i = 0; i < 500; ++i)
        inAttribute += "&big;";
    inAttribute += "\"/>";
    // A long comment once bought expansion ten times its size: what entities add is bounded whatever else the
    // document holds.
    std::string padded =
        "<!DOCTYPE r [<!ENTITY e \"" + std::string(1000, 'x') + "\">]><r><!--" + std::string(1 << 20, '.') + "--><d>";
    // 5000 references of 1000 bytes come to 5,000,000, just past the bound, while the comment
    // makes the document itself over 1 MB.
    for (int i = 0; i < 5000; ++i)
        padded += "&e;";
    padded += "</d></r>";
    std::string deep;
    // 300 open tags pass the limit of 256 and are never closed; the expected message makes sure
    // that depth is reported and not the missing end tags.
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    const BoundCase cases[] = {
        {"one entity used many times", amplified, "the document expands entities past 4194304 bytes"},
        {"a comment paying for a field", padded, "the document expands entities past 4194304 bytes"},
        {"in an attribute value", inAttribute, "the document expands entities past "},
        {"a reference loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", "loop"},
        {"nesting past 256 elements", deep, "Excessive depth"},
        {"300,000 attributes", "<rss>\n" + tagWith(300'000, "a") + "/></rss>", "more than 1000 attributes (line 2)"},
        {"100,000 namespace declarations", tagWith(100'000, "xmlns:p") + "/>",
         "more than 1000 namespace declarations are in scope (line 1)"},
        {"declarations spread over nested elements",
         [] {
             std::string document;
             // Eleven nested tags with 100 declarations each: none comes near 1000 alone, but none
             // is closed, so 1100 are in scope at the end. The prefixes run from p0x0 to p10x99
             // and are all different.
             for (int i = 0; i < 11; ++i)
                 document += tagWith(100, "xmlns:p" + std::to_string(i) + "x") + ">";
             return document;
         }(),
         "namespace declarations are in scope"},
        {"attributes inside an entity", "<!DOCTYPE t [<!ENTITY e '" + tagWith(2000, "a") + "/>'>]><t>&e;</t>",
         "more than 1000 attributes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto result = parse(c.document, recorder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain, kXMLErrorDomain);
        EXPECT_NE(result.error().message.find(c.message), std::string::npos) << result.error().message;
        // The log may exceed the document by 5 MB at most, a little more than the 4 MB that
        // entities are allowed to add.
        EXPECT_LT(recorder.log.size(), c.document.size() + (5u << 20));
    }

    // Exactly 256 levels, the deepest nesting that must still be read.
    std::string nested;
    for (int i = 0; i < 256; ++i)
        nested += "<a>";
    for (int i = 0; i < 256; ++i)
        nested += "</a>";
    // Many references are fine while they add little: 20,000 uses of this 5-byte entity are only
    // 100,000 bytes.
    std::string repeated = "<!DOCTYPE r [<!ENTITY e \"&#233;t&#233;\">]><r>";
    for (int i = 0; i < 20'000; ++i)
        repeated += "&e; &nbsp;";
    repeated += "</r>";
    for (const auto& document : {nested, repeated}) {
        Recorder recorder;
        const auto result = parse(document, recorder);
        EXPECT_TRUE(result) << result.error().message;
    }
}

TEST(XMLParser, ReplacesBrokenSequencesInUTF8AndReadsMislabelledWindows1252) {
    struct RepairCase {
        const char* name;
        std::string document;
        std::string charset;
        std::string text;
    };
    // A byte-order mark is enough to have broken bytes replaced, whereas a declaration also needs
    // one real UTF-8 character in the document. In the case with several sequences, the cut E2 82
    // gives one U+FFFD, ED A0 80 gives three because A0 cannot follow ED and each byte then stands
    // alone, and C0 AF gives two because C0 starts no valid sequence.
    const RepairCase cases[] = {
        {"the declaration says UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><t>caf\xe9 \xc3\xa9</t>", "",
         "caf\xef\xbf\xbd \xc3\xa9"},
        {"a byte-order mark", "\xef\xbb\xbf<t>a\xff-</t>", "", "a\xef\xbf\xbd-"},
        {"the transport says UTF-8", "<t>\xc3\xa9t\xc3\xa9 \x80</t>", "UTF-8", "\xc3\xa9t\xc3\xa9 \xef\xbf\xbd"},
        // One replacement per broken sequence: a cut three-byte character, a surrogate, an overlong slash.
        {"each broken sequence is one character",
         "<?xml version='1.0' encoding='UTF-8'?><t>\xc3\xa9\xe2\x82-\xed\xa0\x80-\xc0\xaf</t>", "",
         "\xc3\xa9\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd-\xef\xbf\xbd\xef\xbf\xbd"},
        // Without one UTF-8 character, Windows-1252 reads every byte and loses nothing.
        {"Windows-1252 that says UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>Caf\xe9 \x93q\x94</t>", "",
         "Caf\xc3\xa9 \xe2\x80\x9cq\xe2\x80\x9d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto result = XMLParser(c.document, c.charset).parse(recorder);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(recorder.log, "start t t {}\ntext " + c.text + "\nend t t\n");
    }

    // A hundred legacy bytes and no UTF-8 character: their number must not tip the document into
    // replacement or failure.
    std::string mislabelled = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>";
    std::string read;
    for (int i = 0; i < 100; ++i) {
        mislabelled += "Caf\xe9 ";
        read += "Caf\xc3\xa9 ";
    }
    mislabelled += "</t>";
    Recorder recorder;
    const auto result = parse(mislabelled, recorder);
    ASSERT_TRUE(result) << "however many legacy bytes it holds: " << result.error().message;
    EXPECT_EQ(recorder.log, "start t t {}\ntext " + read + "\nend t t\n");
}

TEST(XMLParser, ReadsCDATALargerThanLibxmlsTextLimitLikeText) {
    // 11 MB is above the 10,000,000 bytes that libxml2 by default allows one text node.
    const std::string body(11 * 1024 * 1024, 'c');
    for (const auto& document : {"<t><![CDATA[" + body + "]]></t>", "<t>" + body + "</t>"}) {
        class Length final : public XMLParserDelegate {
        public:
            // A sum of sizes is enough here: it does not depend on how many pieces arrive, and it
            // spares a second copy of the text.
            std::size_t bytes = 0;
            void foundCharacters(std::string_view text) override { bytes += text.size(); }
            void foundCDATA(std::string_view text) override { bytes += text.size(); }
        } length;
        const auto result = XMLParser(document).parse(length);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(length.bytes, body.size());
    }
}

TEST(XMLParser, InternalEntitiesAreSubstituted) {
    Recorder recorder;
    ASSERT_TRUE(parse(R"(<!DOCTYPE r [<!ENTITY nbsp "&#160;"><!ENTITY who "world">]><r x="&who;">hello&nbsp;&who;</r>)",
                      recorder));
    // Entities are replaced in the attribute as well as in the text. The declared nbsp is a
    // character reference to 160, which is C2 A0 in UTF-8.
    EXPECT_EQ(recorder.log, "start r r {} x=world\ntext hello\xc2\xa0world\nend r r\n");
}

TEST(XMLParser, UndeclaredHTMLNamesStandForTheirCharacters) {
    struct Case {
        const char* name;
        std::string document;
        std::string log;
    };
    // A hex escape swallows every hex digit that follows, so a literal is closed and reopened
    // before a letter such as b or c. "&LT;" must come out as a character and not open a tag, and
    // the document's own declaration of nbsp takes precedence over the HTML one.
    const Case cases[] = {
        {"in text", "<t>a&nbsp;b&mdash;caf&eacute;&hellip;&Afr;</t>",
         "start t t {}\ntext a\xc2\xa0"
         "b\xe2\x80\x94"
         "caf\xc3\xa9\xe2\x80\xa6\xf0\x9d\x94\x84\nend t t\n"},
        {"in an attribute", "<t title=\"caf&eacute;&nbsp;&LT;\"/>",
         "start t t {} title=caf\xc3\xa9\xc2\xa0<\nend t t\n"},
        {"markup characters stay text", "<t>&LT;b&GT; &AMP;</t>", "start t t {}\ntext <b> &\nend t t\n"},
        {"repeated", "<t>&eacute;&eacute;<u>&eacute;</u></t>",
         "start t t {}\ntext \xc3\xa9\xc3\xa9\nstart u u {}\ntext \xc3\xa9\nend u u\nend t t\n"},
        {"a declaration wins", "<!DOCTYPE t [<!ENTITY nbsp \"NB\">]><t>&nbsp;</t>", "start t t {}\ntext NB\nend t t\n"},
        {"an external DTD that is not read",
         "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
         "\"http://127.0.0.1:9/rss-0.91.dtd\"><t>&eacute;</t>",
         "start t t {}\ntext \xc3\xa9\nend t t\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto result = parse(c.document, recorder);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(recorder.log, c.log);
    }

    // Names are case-sensitive, so "Amp" is unknown although "amp" and "AMP" both work.
    // "NotEqualTilde" is an HTML name that stands for two code points, and it is not substituted
    // either.
    for (const char* name : {"bogus", "Amp", "NotEqualTilde"}) {
        SCOPED_TRACE(name);
        Recorder recorder;
        const auto result = parse(std::string("<t>&") + name + ";</t>", recorder);
        ASSERT_FALSE(result) << "a name outside the table is still undeclared";
        EXPECT_NE(result.error().message.find(name), std::string::npos) << result.error().message;
    }
}

TEST(XMLParser, ReadsUndeclaredLegacyEncodingsByTheTransportOrAsWindows1252) {
    struct Case {
        const char* name;
        std::string document;
        std::string charset;
        std::string text;
    };
    // The bytes are chosen to tell encodings apart. 80 is the euro sign in Windows-1252 but a
    // control character in ISO-8859-1, and F0 is a Cyrillic letter in KOI8-R but a Latin one in
    // Windows-1252. The order that follows is: the document's declaration, then valid UTF-8, then
    // the transport's charset, then Windows-1252.
    const Case cases[] = {
        {"no charset", "<t>caf\xe9 \x93quoted\x94 \x80</t>", "",
         "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac"},
        // The five bytes Windows-1252 leaves undefined are their C1 code points, as browsers read them.
        {"the undefined bytes",
         "<t>A\x81"
         "B\x8d\x8f\x90\x9d</t>",
         "",
         "A\xc2\x81"
         "B\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
        {"the undefined bytes, declared", "<?xml version='1.0' encoding='windows-1252'?><t>A\x81\xe9</t>", "",
         "A\xc2\x81\xc3\xa9"},
        {"the transport's charset", "<t>\xf0\xd2\xc9\xd7\xc5\xd4</t>", "KOI8-R",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"a declaration without an encoding", "<?xml version=\"1.0\"?><t>caf\xe9</t>", "iso-8859-1", "caf\xc3\xa9"},
        {"a transport that claims UTF-8", "<t>caf\xe9</t>", "utf-8", "caf\xc3\xa9"},
        {"a charset nobody knows", "<t>caf\xe9</t>", "x-no-such-charset", "caf\xc3\xa9"},
        {"valid UTF-8 ignores the transport", "<t>caf\xc3\xa9</t>", "KOI8-R", "caf\xc3\xa9"},
        {"a declared encoding wins", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xe9</t>", "KOI8-R",
         "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        const auto result = XMLParser(c.document, c.charset).parse(recorder);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(recorder.log, "start t t {}\ntext " + c.text + "\nend t t\n");
    }

    // Unlike an unknown transport charset, an unknown declared encoding has no fallback. The error
    // must name it instead of calling the document malformed, and no event may come first.
    Recorder unknown;
    const auto result = parse("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><t>caf\xe9</t>", unknown);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("x-no-such-encoding"), std::string::npos) << result.error().message;
    EXPECT_EQ(result.error().message.find("well-formed"), std::string::npos) << result.error().message;
    EXPECT_EQ(unknown.log, "");
}

// Up to the attribute bound an element reads, and declarations leave scope with their element.
TEST(XMLParser, ReadsElementsUpToTheAttributeBound) {
    Recorder recorder;
    EXPECT_TRUE(parse(tagWith(1000, "a") + "/>", recorder));
    // 1200 declarations in all, but the first sibling closes before the second opens, so no more
    // than 600 are in scope at once.
    const std::string closed = "<r>" + tagWith(600, "xmlns:a") + "/>" + tagWith(600, "xmlns:b") + "/></r>";
    EXPECT_TRUE(parse(closed, recorder));
}

// A bare "&" is the character its author wrote; what libxml2 says about a legacy byte never reaches stderr.
TEST(XMLParser, ReadsABareAmpersandAsItselfAndPrintsNothing) {
    Recorder recorder;
    // The capture ends before the first ASSERT, because a failing ASSERT leaves the test at once
    // and would leave stderr redirected.
    testing::internal::CaptureStderr();
    const auto result = parse("<t a=\"?a=1&b=2&amp;c\">Q&A &amp; &#38; &x &#; <![CDATA[&]]><!-- & --></t>", recorder);
    const auto legacy = parse("<rss version=\"2.0\"><channel><title>A\x81"
                              "B</title></channel></rss>",
                              recorder);
    const auto printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(legacy) << legacy.error().message;
    EXPECT_EQ(printed, "");
    // Searched for, not compared, because the log also holds the second document. "&x" has no
    // semicolon and "&#;" no digits, so both stay as written, while "&amp;" and "&#38;" are still
    // replaced.
    EXPECT_NE(recorder.log.find("start t t {} a=?a=1&b=2&c\ntext Q&A & & &x &#; \ncdata &\nend t t\n"),
              std::string::npos)
        << recorder.log;
}

// A character XML forbids, raw or as a reference, costs that character and not the document: U+FFFD in UTF-8,
// dropped in a single-byte encoding, where U+FFFD has no byte.
TEST(XMLParser, AForbiddenCharacterCostsOnlyItself) {
    struct Case {
        std::string_view name;
        std::string document;
        std::string expected; // a part of the log
    };
    // D800 and 55296 are the same surrogate in hex and decimal. 99999999999999 does not fit in 32
    // bits, so it must not wrap round to some valid character. The last case guards the other
    // side: tab, U+10000 and a U+FFFD that the document itself contains pass unchanged.
    const Case cases[] = {
        {"a raw control",
         "<r><t>a\x01"
         "b</t><t>next</t></r>",
         "text a\uFFFDb\nend t t\nstart t t {}\ntext next"},
        {"a NUL reference", "<r><t>a&#0;b</t></r>", "text a\uFFFDb\n"},
        {"U+FFFE",
         "<r><t>a&#xFFFE;b\xEF\xBF\xBF"
         "c</t></r>",
         "text a\uFFFDb\uFFFDc\n"},
        {"a surrogate", "<r><t>a&#xD800;&#55296;b</t></r>", "text a\uFFFD\uFFFDb\n"},
        {"past U+10FFFF", "<r><t>a&#x110000;&#99999999999999;b</t></r>", "text a\uFFFD\uFFFDb\n"},
        {"in an attribute", "<r><t a=\"x&#1;y\x02z\"/></r>", "start t t {} a=x\uFFFDy\uFFFDz\n"},
        {"in CDATA",
         "<r><![CDATA[a\x0B"
         "b]]></r>",
         "cdata a\uFFFDb\n"},
        {"a single-byte encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><t>a\x01"
         "b\xE9</t></r>",
         "text ab\u00E9\n"},
        {"allowed ones stay", "<r><t>a&#9;&#x10000;&#xFFFD;\tb</t></r>", "text a\t\U00010000\uFFFD\tb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        Recorder recorder;
        const auto result = parse(c.document, recorder);
        EXPECT_TRUE(result) << (result ? "" : result.error().message);
        EXPECT_NE(recorder.log.find(c.expected), std::string::npos) << recorder.log;
    }
}

} // namespace
} // namespace tarvel::platform
