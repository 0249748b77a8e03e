#include <optional>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "feeds/PageEncoding.h"

namespace tarvel {
namespace {

std::string encoded(const std::string& utf8, const char* charset) {
    gsize written = 0;
    gchar* bytes =
        g_convert(utf8.data(), static_cast<gssize>(utf8.size()), charset, "UTF-8", nullptr, &written, nullptr);
    EXPECT_NE(bytes, nullptr) << charset;
    std::string result(bytes ? bytes : "", written);
    g_free(bytes);
    return result;
}

TEST(PageEncoding, TakesTheAnswerThenThePageThenAGuess) {
    const std::string russian = "<html><body><p>Съешь же ещё этих мягких французских булок, да выпей чаю. "
                                "Широкая электрификация южных губерний даст мощный толчок подъёму сельского "
                                "хозяйства.</p></body></html>";
    struct Case {
        const char* name;
        std::string data;
        std::optional<std::string> httpCharset;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"the answer's charset wins", "<meta charset=\"utf-8\">caf\xe9", "ISO-8859-1", "<meta charset=\"utf-8\">café"},
        {"the meta charset", "<head><meta charset='windows-1252'></head>\x93quoted\x94", std::nullopt,
         "<head><meta charset='windows-1252'></head>“quoted”"},
        {"the http-equiv form", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\xe9",
         std::nullopt, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">é"},
        {"an unknown name falls through", "<meta charset=\"no-such\">plain", "bogus",
         "<meta charset=\"no-such\">plain"},
        {"a guess from the bytes", encoded(russian, "WINDOWS-1251"), std::nullopt, russian},
        {"UTF-8 as it stands", "Grüße", std::nullopt, "Grüße"},
        {"nothing for no bytes", "", "utf-8", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodePageText(c.data, c.httpCharset), c.text);
    }
}

} // namespace
} // namespace tarvel
