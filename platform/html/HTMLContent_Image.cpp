#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_set>

#include "platform/html/BoundedMarkup.h"
#include "platform/html/CoreKitScanner.h"
#include "platform/html/HTMLContent.h"
#include "platform/text/HTMLEntities.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"

namespace tarvel {
namespace {

// Values left to us: the hosts whose images are tracking or advertising beacons.
constexpr std::string_view kFeedBurnerFeedsHost = "feeds.feedburner.com";
constexpr std::string_view kInoreaderAdvertising = "inoreader.com/adv/";
constexpr std::string_view kImageSchemePrefix = "tarvel-";

const CharacterSet& stopSet() {
    static const CharacterSet set = HTMLContent::newlineWhiteSet().united(CharacterSet::fromCharacters(">"));
    return set;
}

const CharacterSet& separatorSet() {
    return HTMLContent::newlineWhiteSet();
}

const CharacterSet& nonSeparatorSet() {
    static const CharacterSet set = separatorSet().inverted();
    return set;
}

const CharacterSet& candidateTrimSet() {
    static const CharacterSet set = separatorSet().united(CharacterSet::fromCharacters(","));
    return set;
}

bool isTrackingAddress(std::string_view address) {
    return address.ends_with(".svg") || address.ends_with("pixel.gif");
}

std::string imageAsciiLowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
    return out;
}

// Split at every character of the set; empty parts count.
std::vector<std::string> splitting(std::string_view text, const CharacterSet& set) {
    std::vector<std::string> parts(1);
    platform::TextScanner boundaries(text);
    for (std::size_t index = 0; index < text.size();) {
        std::size_t next = boundaries.characterEnd(index);
        std::string_view character = text.substr(index, next - index);
        if (containsOnlyCharacters(character, set))
            parts.emplace_back();
        else
            parts.back().append(character);
        index = next;
    }
    return parts;
}

// One pass into a new string: replacing in place moves the tail once per match, which a long attribute of
// matches turns quadratic.
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

bool isDataImage(std::string_view address) {
    return imageAsciiLowered(address.substr(0, 11)) == "data:image/";
}

bool lastCharacterIsSeparator(std::string_view chunk) {
    platform::TextScanner boundaries(chunk);
    std::size_t last = 0;
    for (std::size_t index = 0; index < chunk.size(); index = boundaries.characterEnd(index))
        last = index;
    return !chunk.empty() && containsOnlyCharacters(chunk.substr(last), separatorSet());
}

} // namespace

std::optional<HTMLContent::Image> HTMLContent::Image::scan(CoreKitScanner& scanner,
                                                           const std::optional<std::string>& hostUrl,
                                                           const std::optional<std::string>& baseUrl) {
    const std::size_t start = scanner.scanLocation();
    auto nothing = [&]() -> std::optional<Image> {
        scanner.setScanLocation(start);
        return std::nullopt;
    };
    auto name = scanner.scanUpToCharacters(stopSet());
    if (!name)
        return nothing();
    std::string lowerName = imageAsciiLowered(*name);
    std::string tag;
    if (lowerName == "picture") {
        auto body = scanner.scanUpToString("</picture>");
        if (!body)
            return nothing();
        scanner.scanString("</picture>");
        tag = "picture" + *body + "</picture>";
    } else if (lowerName == "img") {
        // Up to the ">" that ends the tag as a browser reads it: one inside a quoted value (a srcset's address)
        // does not.
        const std::string& source = scanner.string();
        const std::size_t from = scanner.scanLocation();
        if (from >= scanner.endIndex())
            return nothing();
        const std::size_t end = std::min(tagEnd(source, from), scanner.endIndex());
        std::string body = source.substr(from, end - from);
        scanner.setScanLocation(std::min(end + 1, scanner.endIndex()));
        tag = "img" + body + (body.ends_with("/") ? ">" : " />");
    } else {
        return nothing();
    }
    Image image;
    image.rewriteSources(tag, hostUrl, baseUrl);
    if (image.sources.empty())
        return nothing();
    return image;
}

void HTMLContent::Image::rewriteSources(std::string_view tag, const std::optional<std::string>& hostUrl,
                                        const std::optional<std::string>& baseUrl) {
    std::string out = "<";
    CoreKitScanner scanner{std::string(tag)};
    while (!scanner.isAtEnd()) {
        std::string chunk = scanner.scanUpToString("src").value_or("");
        out.append(chunk);
        auto consumed = scanner.scanString("srcset");
        if (!consumed)
            consumed = scanner.scanString("src");
        std::string name = consumed.value_or("");
        // Only a lower-case src or srcset after white space: "data-src" and "SRC" are copied as they stand.
        if (!name.starts_with("src") || !lastCharacterIsSeparator(chunk)) {
            out.append(name);
            continue;
        }
        std::string gap = scanner.scanUpToCharacters(nonSeparatorSet()).value_or("");
        if (auto equals = scanner.scanString("="))
            name.append(*equals);
        scanner.scanUpToCharacters(nonSeparatorSet());
        if (!name.ends_with("=")) {
            out.append(gap).append(name);
            continue;
        }
        bool plain = name == "src=";
        bool inSource = imageAsciiLowered(chunk).find("<source") != std::string::npos;

        std::optional<std::string> value;
        auto quote = scanner.scanString("'");
        if (!quote)
            quote = scanner.scanString("\"");
        if (quote) {
            if (scanner.isAtEnd())
                break; // the tag ends right after the opening quote: the attribute goes
            value = scanner.scanUpToString(*quote);
            scanner.scanString(*quote);
        } else {
            value = scanner.scanUpToCharacters(stopSet());
            if (!value)
                break;
        }
        std::string spaced = replacingAll(replacingAll(*value, ",http://", ", http://"), ",https://", ", https://");
        std::string resolved = resolveAddresses(splitting(spaced, separatorSet()), hostUrl, baseUrl);

        if (plain) {
            std::string decoded = decodingHTMLEntities(resolved);
            // A data: picture is drawn where it stands; as a listed image its bytes would be stored again.
            if (!isTrackingAddress(resolved) && !trimmingCharacters(decoded, separatorSet()).empty() &&
                !isDataImage(decoded)) {
                sources.push_back(decoded);
                if (!inSource)
                    main = decoded;
            }
        } else {
            for (const auto& piece : splitting(resolved, separatorSet())) {
                std::string_view candidate = trimmingCharacters(piece, candidateTrimSet());
                if (candidate.starts_with("tarvel-http") && !isTrackingAddress(candidate))
                    sources.push_back(decodingHTMLEntities(candidate));
            }
        }
        // Always double quotes; a double quote from a single-quoted value must not end the attribute early.
        out.append(name).append("\"").append(replacingAll(resolved, "\"", "&quot;")).append("\"");
    }
    html = std::move(out);
    normalizeSources();
    std::string bare = removingSchemeAndWWW(main);
    if (bare.starts_with(kFeedBurnerFeedsHost) || bare.starts_with(kInoreaderAdvertising))
        save = false;
}

std::string HTMLContent::Image::resolveAddresses(const std::vector<std::string>& parts,
                                                 const std::optional<std::string>& hostUrl,
                                                 const std::optional<std::string>& baseUrl) {
    std::string joined;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string& part = parts[k];
        if (k > 0)
            joined.push_back(' ');
        if (part.starts_with("http://") || part.starts_with("https://")) {
            joined.append(kImageSchemePrefix).append(part);
        } else if (addressScheme(decodingHTMLEntities(part))) {
            // Absolute: a path on the page's host only by mistake. Pictures the web view draws itself stay, other
            // schemes (file:, a script) go.
            const bool inScheme =
                part.starts_with(kImageSchemePrefix) && (part.compare(kImageSchemePrefix.size(), 5, "http:") == 0 ||
                                                         part.compare(kImageSchemePrefix.size(), 6, "https:") == 0);
            if (inScheme || (isDataImage(part) && part.size() <= kMaximumInlineImage))
                joined.append(part);
        } else if (part.starts_with("//") && (hostUrl || baseUrl)) {
            // Protocol-relative: another host on the page's own scheme, not a path on this host.
            std::string_view address = hostUrl ? *hostUrl : *baseUrl;
            auto colon = address.find("://");
            if (colon == std::string_view::npos)
                joined.append(part);
            else
                joined.append(kImageSchemePrefix).append(address.substr(0, colon)).append(":").append(part);
        } else if (hostUrl && part.starts_with("/")) {
            joined.append(kImageSchemePrefix).append(*hostUrl).append(part);
        } else if (baseUrl && parts.size() == 1 && !part.empty()) {
            joined.append(kImageSchemePrefix).append(*baseUrl).append(part);
        } else {
            joined.append(part);
        }
    }
    return joined;
}

std::optional<std::string> HTMLContent::Image::inPlaceOfLargeData(std::string_view tag) {
    bool large = false;
    for (auto at = tag.find("data:"); at != std::string_view::npos && !large; at = tag.find("data:", at + 1)) {
        const auto end = std::min(tag.find_first_of("\"' \t\n\r\f>", at), tag.size());
        large = end - at > kMaximumInlineImage;
    }
    if (!large)
        return std::nullopt;
    const bool isImg = imageAsciiLowered(tag.substr(0, 3)) == "img" && tag.size() > 3 &&
                       (std::isspace(static_cast<unsigned char>(tag[3])) || tag[3] == '/');
    if (!isImg)
        return std::string();
    // The alt attribute after white space, quoted or not, as written; its "<" escaped, since it becomes text.
    const std::string lower = imageAsciiLowered(tag);
    std::size_t at = 0;
    for (at = lower.find("alt"); at != std::string::npos; at = lower.find("alt", at + 1)) {
        std::size_t next = at + 3;
        while (next < lower.size() && lower[next] == ' ')
            ++next;
        if (at > 0 && std::isspace(static_cast<unsigned char>(lower[at - 1])) && next < lower.size() &&
            lower[next] == '=')
            break;
    }
    if (at == std::string::npos)
        return std::string();
    std::size_t start = tag.find('=', at) + 1;
    while (start < tag.size() && tag[start] == ' ')
        ++start;
    std::size_t end = 0;
    if (start < tag.size() && (tag[start] == '"' || tag[start] == '\'')) {
        end = std::min(tag.find(tag[start], start + 1), tag.size());
        ++start;
    } else {
        end = std::min(tag.find_first_of(" \t\n\r\f/", start), tag.size());
    }
    return replacingAll(tag.substr(start, end - start), "<", "&lt;");
}

void HTMLContent::Image::normalizeSources() {
    std::vector<std::string> unique;
    std::unordered_set<std::string_view> seen; // views into `sources`, which stays put until the end
    for (auto& source : sources) {
        if (unique.size() == kMaximumSources)
            break;
        if (seen.insert(source).second)
            unique.push_back(source);
    }
    sources = std::move(unique);
    if (main.empty() && !sources.empty())
        main = sources.front();
}

} // namespace tarvel
