#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/MD5.h" // md5, kept here for the callers that include this header

// Small string operations shared across the program. Counts are in user-perceived characters (extended grapheme
// clusters), never bytes. The lenient URL of an address string is platform::URL::lenient. Thread: any; pure.
namespace tarvel {

// The first `count` characters, or the whole string when it is shorter.
std::string truncated(std::string_view text, std::size_t count);
// Everything after the first `count` characters; empty when the string has no more.
std::string substring(std::string_view text, std::size_t from);
// A whole signed 64-bit decimal as 16 lower-case hexadecimal digits (two's complement when negative), else the text.
std::string hex16FromDecimal(std::string_view text);
// A whole signed 64-bit hexadecimal without "0x"; 0 for anything else, out-of-range values included.
std::int64_t hexIntegerValue(std::string_view text);
bool isValidUTF8(std::string_view bytes);
// Text made safe inside HTML text and quoted attribute values: & < > " and ' as references.
std::string escapingHTML(std::string_view text);
void appendEscapedHTML(std::string& out, std::string_view text);
// Whether the address, trimmed, is an http or https one (the scheme in any case): the only kind a link from a
// document may keep.
bool isWebAddress(std::string_view address);
// Whether the address, trimmed, is an http or https one that names a host a request can go to: "http://",
// "http:///etc/passwd" and "http://javascript:alert(1)" name none.
bool isFetchableWebAddress(std::string_view address);
// The address a subscription may have: trimmed, a fetchable web address, "feed://" read as "http://" and "feed:"
// before an http or https address dropped; nothing for any other scheme, a relative address, a blank one or one
// without a host.
std::optional<std::string> subscribableAddress(std::string_view written);

} // namespace tarvel
