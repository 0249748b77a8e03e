/*
 * Checks by a table of header fields which charset contentTypeCharset finds in them.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/http/HTTPURLResponse.h"

namespace tarvel::platform {
namespace {

TEST(HTTPURLResponse, ContentTypeCharsetIsTheParameterAsSpelled) {
    struct Case {
        ResponseHeaderFields fields;
        std::optional<std::string> charset;
    };
    // Field and parameter names match in any case; quotes and trailing space go, but the value
    // keeps its spelling. A longer name such as xcharset does not match, an empty value counts as
    // none, and the first of two Content-Type fields wins.
    const Case cases[] = {
        {{{"Content-Type", "application/rss+xml; charset=ISO-8859-1"}}, "ISO-8859-1"},
        {{{"content-type", "text/xml;Charset=\"windows-1252\" "}}, "windows-1252"},
        {{{"Content-Type", "text/xml; format=flowed; charset=koi8-r; x=1"}}, "koi8-r"},
        {{{"Content-Type", "text/xml; xcharset=utf-8"}}, std::nullopt},
        {{{"Content-Type", "text/xml; charset="}}, std::nullopt},
        {{{"Content-Type", "text/xml"}}, std::nullopt},
        {{{"X-Charset", "utf-8"}}, std::nullopt},
        {{{"Content-Type", "text/xml; charset=utf-8"}, {"Content-Type", "text/xml; charset=koi8-r"}}, "utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.front().second);
        EXPECT_EQ(contentTypeCharset(c.fields), c.charset);
    }
}

} // namespace
} // namespace tarvel::platform
