#pragma once

#include <optional>
#include <string>
#include <string_view>

// URLs are handled as plain strings: split on literal separators, never parsed, percent-decoded or case-folded. The
// results serve as stored keys (feed ids, icon folders, site links), so every rule here is kept exactly, including
// where differently written URLs give the same key. Thread: any; pure functions.
namespace tarvel {

// The bare registered domain of the Reddit site, lower case, no subdomain.
inline constexpr std::string_view kRedditWebDomain = "reddit.com";

// Without everything up to and including the first "://", then without one leading "www.".
std::string removingSchemeAndWWW(std::string_view url);
// The first "/"-piece of removingSchemeAndWWW: a port, user information or an unslashed query stay.
std::string urlHost(std::string_view url);
// "/" and everything after the host, without leading and trailing "/"; empty when nothing follows the host.
std::string urlPath(std::string_view url);
// The scheme, "://" and the host (a "www." stays), or the string unchanged when it has no "://".
std::string urlSchemeAndHost(std::string_view url);
// A Reddit page; its ".rss" and ".xml" listings are fetched as ordinary feeds and give false.
bool isRedditURL(std::string_view url);
// "@name" of "https://host/@name/1234", or nothing.
std::optional<std::string> statusURLHandle(std::string_view url);
// The scheme of an address as a browser's URL parser reads it, lower-cased: spaces and C0 controls before it, and
// tabs and line breaks anywhere, do not count ("java\tscript:" is "javascript"). Nothing for a relative address.
std::optional<std::string> addressScheme(std::string_view address);
// Whether following or loading the address runs script: javascript:, vbscript:, or a data: document that is no image.
// The address as the document means it, its character references already decoded.
bool isScriptAddress(std::string_view address);
// Plain text as HTML, with each http:// or https:// URL that follows whitespace made a link. All text is escaped, so
// the result can go into article HTML whatever the text held.
std::string linkifyingURLs(std::string_view text);

} // namespace tarvel
