#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Icons a page declares: its link tags and its tile-image meta tag, read without an HTML parser. Thread: any; pure
// functions.
namespace tarvel {

// One link or tile-image meta tag of a page.
struct LinkElement {
    struct Size {
        double width = 0;
        double height = 0;
        bool operator==(const Size&) const = default;
    };

    std::string rel;         // as written, letter case kept; "icon" for a tile image
    std::vector<Size> sizes; // as written in "sizes", unreadable pairs skipped
    std::string href;        // absolute against the site base

    // The attribute text of one tag (after "<link" or "<meta", before ">"); nothing without a rel or an href.
    // `baseURL` is the site's scheme and host, as urlSchemeAndHost gives it; relative hrefs are taken from its root.
    static std::optional<LinkElement> fromTag(std::string_view tag, std::string_view baseURL);

    bool operator==(const LinkElement&) const = default;
};

// Every link or meta tag outside comments that yields an element, in document order.
std::vector<LinkElement> linkElements(std::string_view html, std::string_view baseURL);
// The elements whose rel names an icon (case-sensitive), smallest first width first; for equal widths the greater rel
// first ("shortcut icon", "icon", "apple-touch-icon"), then document order.
std::vector<LinkElement> iconLinks(std::string_view html, std::string_view baseURL);

} // namespace tarvel
