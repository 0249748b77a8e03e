#include <string>

#include "feeds/StringHelpers.h"
#include "platform/text/TextScanner.h"
#include "services/reddit/ServiceReddit_Listing.h"

// The article HTML of a post: fixed fragments and values joined without white space. Texts and addresses are escaped
// on insertion, and every attribute value is quoted; selftext_html and an embed's content are markup and go in as
// they stand (the article path strips active markup from every stored article).

namespace tarvel {

namespace {

// Wider than this, a rendition is preferred over the full-size source.
constexpr std::int64_t kRenditionWidthThreshold = 1000;

// The widest rendition (the earliest of equal widths) when it is wider than the threshold; else none, and the caller
// uses the full-size source.
template <typename Rendition, typename Width, typename Address>
std::optional<std::string> chosenRendition(const std::vector<Rendition>& renditions, Width width, Address address) {
    const Rendition* widest = nullptr;
    for (const auto& rendition : renditions)
        if (!widest || width(rendition).value_or(0) > width(*widest).value_or(0))
            widest = &rendition;
    if (!widest || width(*widest).value_or(0) <= kRenditionWidthThreshold)
        return std::nullopt;
    return address(*widest);
}

std::optional<std::string> previewRendition(const ServiceReddit::Preview::Image& image) {
    if (!image.resolutions)
        return std::nullopt;
    return chosenRendition(
        *image.resolutions, [](const ServiceReddit::Source& source) { return source.width; },
        [](const ServiceReddit::Source& source) { return std::optional(source.url); });
}

std::optional<std::string> galleryRendition(const ServiceReddit::MediaMetaData& medium) {
    if (!medium.p)
        return std::nullopt;
    return chosenRendition(
        *medium.p, [](const ServiceReddit::MediaMetaData::S& s) { return s.x; },
        [](const ServiceReddit::MediaMetaData::S& s) { return s.u; });
}

void appendImage(std::string& out, std::string_view address) {
    out += "<img src=\"";
    appendEscapedHTML(out, address);
    out += "\" />";
}

// "<video " + poster + the width attribute and the controls, in the two forms the article style sheet was written
// against (two spaces before "src" after a width).
void appendVideo(std::string& out, std::string_view poster, std::optional<std::int64_t> width, std::string_view flags,
                 std::string_view address) {
    out += "<video ";
    out += poster;
    if (width) {
        out += " data-width=\"";
        out += std::to_string(*width);
        out += "\" ";
        out += flags;
        out += "  src=\"";
    } else {
        out += ' ';
        out += flags;
        out += " src=\"";
    }
    appendEscapedHTML(out, address);
    out += "\"></video>";
}

// One gallery item's piece, or none when the item has no usable medium.
std::optional<std::string> galleryPiece(const ServiceReddit::LinkData& post,
                                        const ServiceReddit::GalleryData::Item& item) {
    if (!item.media_id || !post.media_metadata)
        return std::nullopt;
    const auto found = post.media_metadata->find(*item.media_id);
    if (found == post.media_metadata->end())
        return std::nullopt;
    const auto& medium = found->second;
    if (!medium.s || !medium.s->u || !medium.m)
        return std::nullopt;
    std::string piece;
    if (medium.m->starts_with("video/")) {
        piece += "<video ";
        if (medium.s->x)
            piece += "data-width=\"" + std::to_string(*medium.s->x) + "\" ";
        piece += "controls src=\"";
        appendEscapedHTML(piece, *medium.s->u);
        piece += "\"></video>";
    } else if (medium.m->starts_with("image/")) {
        appendImage(piece, galleryRendition(medium).value_or(*medium.s->u));
    } else {
        return std::nullopt;
    }
    return piece;
}

void appendGallery(std::string& out, const ServiceReddit::LinkData& post) {
    bool first = true;
    for (const auto& item : *post.gallery_data->items) {
        auto piece = galleryPiece(post, item);
        if (!piece)
            continue;
        if (!first)
            out += "<br />";
        out += *piece;
        first = false;
    }
}

void appendPreview(std::string& out, const ServiceReddit::Preview& preview, std::string_view poster) {
    for (const auto& image : preview.images) {
        if (image.variants.gif)
            appendImage(out, image.variants.gif->source.url);
        else if (const auto& mp4 = image.variants.mp4)
            appendVideo(out, poster, mp4->source.width, "controls loop", mp4->source.url);
        else
            appendImage(out, previewRendition(image).value_or(image.source.url));
    }
}

// The first media case that applies: hosted video, embedded player, gallery, preview.
void appendMedia(std::string& out, const ServiceReddit::LinkData& post, std::string_view poster) {
    if (post.secure_media && post.secure_media->reddit_video && post.secure_media->reddit_video->hls_url) {
        const auto& video = *post.secure_media->reddit_video;
        appendVideo(out, poster, video.width, "controls", *video.hls_url);
    } else if (post.secure_media_embed && post.secure_media_embed->content) {
        out += *post.secure_media_embed->content;
    } else if (post.gallery_data && post.gallery_data->items && !post.gallery_data->items->empty()) {
        appendGallery(out, post);
    } else if (post.preview) {
        appendPreview(out, *post.preview, poster);
    }
}

const ServiceReddit::Source* firstPreviewSource(const ServiceReddit::LinkData& post) {
    if (!post.preview || post.preview->images.empty())
        return nullptr;
    return &post.preview->images.front().source;
}

} // namespace

std::string ServiceReddit::LinkData::html(bool crosspost, bool headerOnly) const {
    const auto origin = redditSiteOrigin();
    std::string out;
    if (crosspost) {
        out += "<h2 class=\"tarvel-reddit-crosspost-title\"><a href=\"" + origin;
        appendEscapedHTML(out, permalink);
        out += "\">";
        appendEscapedHTML(out, title);
        out += "</a></h2>";
    }
    out += "<div class=\"tarvel-reddit-author\"><a href=\"" + origin + "/";
    appendEscapedHTML(out, subreddit_name_prefixed);
    out += "\">";
    appendEscapedHTML(out, subreddit_name_prefixed);
    out += "</a>";
    if (!crosspost) {
        out += " by <a href=\"" + origin + "/u/";
        appendEscapedHTML(out, author);
        out += "\">u/";
        appendEscapedHTML(out, author);
        out += "</a>";
    }
    out += "</div>";
    if (headerOnly)
        return out;

    const bool hasText = selftext_html && !platform::TextScanner::trimmingWhitespace(*selftext_html).empty();
    if (hasText)
        out += "<div>" + *selftext_html + "</div>";
    std::string poster;
    if (const auto* source = firstPreviewSource(*this)) {
        poster = "poster=\"";
        appendEscapedHTML(poster, source->url);
        poster += '"';
    }
    if (!hasText)
        appendMedia(out, *this, poster);
    if (url_overridden_by_dest) {
        out += "<div class=\"tarvel-link-button\"><a class=\"tarvel-link-button-a\" href=\"";
        appendEscapedHTML(out, *url_overridden_by_dest);
        out += "\"></a></div>";
    }
    if (crosspost)
        return "<blockquote class=\"tarvel-reddit-crosspost\">" + out + "</blockquote>";
    return out;
}

std::vector<std::shared_ptr<const ServiceReddit::LinkData>> ServiceReddit::LinkData::crosspostParent() const {
    std::vector<std::shared_ptr<const LinkData>> parents;
    if (!crosspost_parent || !crosspost_parent_list)
        return parents;
    for (const auto& parent : *crosspost_parent_list)
        if (parent->name == *crosspost_parent)
            parents.push_back(parent);
    return parents;
}

CoreParser::Feed::Entry ServiceReddit::LinkData::feedEntry(std::string_view feedURL) const {
    CoreParser::Feed::Entry entry;
    entry.tarvel_feed_url = std::string(feedURL);
    entry.id = id;
    entry.url = redditSiteOrigin() + permalink;
    entry.title = title;
    // One level only: the parent's own crosspost fields are not looked at.
    if (const auto parents = crosspostParent(); !parents.empty())
        entry.content_html = html(false, true) + parents.front()->html(true, false);
    else
        entry.content_html = html(false, false);
    if (const auto* source = firstPreviewSource(*this))
        entry.image = source->url;
    entry.timestamp = created;
    entry.author = CoreParser::Feed::Author{.name = "u/" + author};
    return entry;
}

} // namespace tarvel
