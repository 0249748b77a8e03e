#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/html/CharacterSet.h"
#include "platform/support/Result.h"

namespace tarvel {

class CoreKitScanner;

// One piece of article HTML as every account type stores it: the cleaned markup the article page shows, its plain
// text, the images worth listing and the addresses its relative image addresses resolve against. Built in one pass
// over the input and never changed afterwards. Thread: built on the caller's; read from any (immutable).
class HTMLContent final {
public:
    struct Image;

    // Never fails: broken markup still yields a model. With `isText` the input is plain text.
    static std::shared_ptr<HTMLContent> create(std::string_view html, std::optional<std::string> url = std::nullopt,
                                               bool isText = false);

    const std::string& html() const { return m_html; }
    const std::string& text() const { return m_text; }
    const std::vector<Image>& images() const { return m_images; }
    const std::optional<std::string>& url() const { return m_url; }
    const std::optional<std::string>& hostUrl() const { return m_hostUrl; } // "scheme://host", no port
    const std::optional<std::string>& baseUrl() const { return m_baseUrl; } // the folder of `url`, ending in "/"

    static const CharacterSet& newlineSet();      // U+000A to U+000D, U+0085, U+2028, U+2029
    static const CharacterSet& whiteSet();        // U+0009 and the space separators
    static const CharacterSet& newlineWhiteSet(); // both
    static const CharacterSet& upSet();           // "<&"
    static const CharacterSet& slashSet();        // "/"

    // The keyed form other records embed: "html", "text" and "images" are required; the five character sets are
    // written but never read back.
    nlohmann::json encode() const;
    static Result<std::shared_ptr<HTMLContent>> decode(const nlohmann::json& record);

private:
    HTMLContent();
    void setContent(std::string_view input, bool isText);
    void parse(std::string_view input);

    std::string m_html;
    std::string m_text;
    std::vector<Image> m_images; // Image is completed below, before anything instantiates the vector
    std::optional<std::string> m_url;
    std::optional<std::string> m_hostUrl;
    std::optional<std::string> m_baseUrl;
};

// An img or picture element of the article, with its image addresses moved to the program's image URL scheme
// ("tarvel-http…", served by the image loader). Thread: the caller's.
struct HTMLContent::Image {
    std::string html;                 // the rebuilt element, which replaces it in HTMLContent::html()
    std::string main;                 // the address that stands for the image
    std::vector<std::string> sources; // every usable address of the element, no duplicates
    bool save = true;                 // false for tracking and advertising images, which are not listed

    // More candidates than any browser weighs: an attribute with more keeps its first ones.
    static constexpr std::size_t kMaximumSources = 1000;
    // A picture written into the markup as a data: address is shown up to this size; a larger one would be stored,
    // synced and drawn from one attribute, and goes.
    static constexpr std::size_t kMaximumInlineImage = 2 * 1024 * 1024;

    // The img or picture element after the "<" the scanner stands behind, with the scanner past it; or nothing,
    // with the scanner where it was.
    static std::optional<Image> scan(CoreKitScanner& scanner, const std::optional<std::string>& hostUrl,
                                     const std::optional<std::string>& baseUrl);
    // Rewrites the src and srcset attributes of one element's tag text into `html`, filling the sources.
    void rewriteSources(std::string_view tag, const std::optional<std::string>& hostUrl,
                        const std::optional<std::string>& baseUrl);
    // The parts of one attribute value as image-scheme addresses, joined with " ". Absolute addresses are never
    // resolved against the page: http and https ones move to the image scheme, a data: image up to
    // kMaximumInlineImage and one already in the image scheme stay as they are, and any other scheme is dropped.
    static std::string resolveAddresses(const std::vector<std::string>& parts,
                                        const std::optional<std::string>& hostUrl,
                                        const std::optional<std::string>& baseUrl);
    void normalizeSources(); // drops duplicates, keeps kMaximumSources; an empty `main` takes the first source
    // What stands in the markup for a tag that gave no image but holds a data: address larger than
    // kMaximumInlineImage: an img's alt text, escaped, or "" for any other tag; nothing for a tag without one.
    static std::optional<std::string> inPlaceOfLargeData(std::string_view tag);

    bool operator==(const Image&) const = default;
};

} // namespace tarvel
