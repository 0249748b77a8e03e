#include <algorithm>
#include <any>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "article/ArticleViewer.h"
#include "platform/support/Log.h"
#include "platform/webkit/WebPage.h"
#include "web/CoreImageViewer.h"
#include "web/ImageLoader.h"

namespace tarvel {

namespace {

constexpr std::size_t kLogCharacters = 1000;

std::optional<double> number(const nlohmann::json& body, const char* key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_number())
        return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Page numbers arrive as doubles: a whole one in range counts as an integer.
std::optional<std::int64_t> integer(const nlohmann::json& value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// The page's values as the context menu reads them: texts, integers, numbers and flags; nested values stay JSON.
std::any contextValue(const nlohmann::json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (const auto whole = integer(value))
        return *whole;
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>();
    return value;
}

// A number as the page's scripts are written: the shortest text that reads back the same, with a fraction always
// (120.0, 35.5).
std::string scriptNumber(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".en") == std::string::npos) // not 1e+21, not inf or nan
        text += ".0";
    return text;
}

} // namespace

std::string ArticleViewer::logText(const nlohmann::json& body) {
    const std::string text = body.is_string() ? body.get<std::string>()
                                              : body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(std::min(text.size(), kLogCharacters * 4));
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
        length = std::min(length, text.size() - i);
        const bool c0 = lead < 0x20 || lead == 0x7F;
        // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F.
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (!c0 && !c1) {
            if (characters == kLogCharacters)
                break;
            out.append(text, i, length);
            ++characters;
        }
        i += length;
    }
    return out;
}

std::optional<ArticleViewer::ImageTap> ArticleViewer::readImageTap(const nlohmann::json& body) {
    if (!body.is_object())
        return std::nullopt;
    const auto ref = body.find("ref");
    const auto image = body.find("image");
    if (ref == body.end() || image == body.end() || !image->is_string())
        return std::nullopt;
    const auto whole = integer(*ref);
    const auto x = number(body, "x");
    const auto y = number(body, "y");
    const auto width = number(body, "width");
    const auto height = number(body, "height");
    if (!whole || !x || !y || !width || !height)
        return std::nullopt;
    return ImageTap{.ref = *whole, .image = image->get<std::string>(), .rect = ui::Rect{*x, *y, *width, *height}};
}

void ArticleViewer::handleScriptMessage(const std::string& name, const nlohmann::json& body) {
    if (name == "nslog") {
        logLine("article page: " + logText(body));
    } else if (name == "didRender") {
        m_contentScripts.didRender();
    } else if (name == "layout") {
        if (!body.is_object())
            return;
        const auto x = number(body, "x");
        const auto y = number(body, "y");
        const auto width = number(body, "width");
        const auto documentHeight = number(body, "documentHeight");
        if (!x || !y || !width || !documentHeight)
            return;
        const auto inset = scrollView()->adjustedContentInset();
        const LayoutReport report{.x = *x,
                                  .y = *y,
                                  .width = *width,
                                  .visibleHeight = bounds().height() - inset.top - inset.bottom,
                                  .documentHeight = *documentHeight};
        if (m_inTransaction) {
            m_needsDidLayout = report; // only the latest counts once the page is let go
            return;
        }
        applyLayout(report);
    } else if (name == "imgTap" || name == "imgTapAndHold") {
        if (const auto tap = readImageTap(body))
            openImageViewer(*tap);
    } else if (name == "contextImageRef") {
        if (!body.is_object()) {
            m_sharingContext.reset();
            return;
        }
        corekit::CoreContextShareable::SharingContext context;
        for (const auto& [key, value] : body.items())
            if (!value.is_null())
                context[key] = contextValue(value);
        m_sharingContext = std::move(context);
    }
    // "keyDown" is registered only so that the page may post it.
}

void ArticleViewer::enqueueContentScript(std::string script, std::function<void()> handler) {
    m_contentScripts.enqueue(ContentScript{.script = std::move(script), .handler = std::move(handler)});
}

void ArticleViewer::setInTransaction(bool inTransaction) {
    m_inTransaction = inTransaction;
    const bool wasDisabled = wkWebViewLayoutDisabled();
    setWkWebViewLayoutDisabled(inTransaction);
    if (inTransaction)
        return;
    if (wasDisabled)
        layoutWebView();
    if (!m_needsDidLayout)
        return;
    const auto held = *m_needsDidLayout;
    m_needsDidLayout.reset();
    applyLayout(held);
}

void ArticleViewer::applyLayout(const LayoutReport& report) {
    auto& scroll = *scrollView();
    const ui::Rect visible{report.x, report.y, report.width, report.visibleHeight};
    if (visible != m_lastVisibleRect || report.documentHeight != m_lastDocumentHeight) {
        // A document that only grew under an unchanged view keeps the reader where they are.
        const bool keepOffset = report.documentHeight >= m_lastDocumentHeight &&
                                report.width == m_lastVisibleRect.width() &&
                                report.visibleHeight == m_lastVisibleRect.height();
        m_lastVisibleRect = visible;
        m_lastDocumentHeight = report.documentHeight;

        const auto inset = scroll.adjustedContentInset();
        const double viewHeight = scroll.bounds().height() - inset.top - inset.bottom;
        const double contentHeight = std::max(viewHeight, report.documentHeight);
        if (contentHeight != scroll.contentSize().height)
            scroll.setContentSize(ui::Size{scroll.contentSize().width, contentHeight});
        if (keepOffset) {
            const ui::Rect current = scroll.bounds();
            const ui::Rect constrained = scroll.constrainBoundsRect(current);
            if (std::fabs(constrained.origin.y - current.origin.y) > 0.1)
                scroll.setContentOffsetY(constrained.origin.y);
            else
                layoutWebView(false);
        } else {
            scrollToPageOffset(report.y);
        }
    }
    // The page's new size moves the content's ends: the delegate reads the distances to them.
    measureScrollEdges(scroll.bounds(), scroll.contentSize().height);
    if (auto delegate = this->delegate())
        delegate->articleViewerDidScroll(*this);
}

std::optional<ui::Rect> ArticleViewer::imageRect(const nlohmann::json& rect) const {
    if (!rect.is_object())
        return std::nullopt;
    const auto x = number(rect, "x");
    const auto y = number(rect, "y");
    const auto width = number(rect, "width");
    const auto height = number(rect, "height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    ui::Rect converted = convertRectFromView(ui::Rect{*x, *y, *width, *height}, wkWebView().get());
    converted.origin.y += scrollView()->adjustedContentInset().top;
    return converted;
}

void ArticleViewer::openImageViewer(const ImageTap& tap) {
    const nlohmann::json rect{
        {"x", tap.rect.origin.x}, {"y", tap.rect.origin.y}, {"width", tap.rect.width()}, {"height", tap.rect.height()}};
    const auto source = imageRect(rect);
    if (!source)
        return;
    auto self = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    auto viewer = web::CoreImageViewer::create(tap.image, nullptr, self, *source, &web::ImageLoader::shared());
    if (!viewer)
        return;
    std::weak_ptr<ArticleViewer> weak = self;
    const std::string ref = std::to_string(tap.ref);
    // The viewer opens only once the page has hidden its own copy underneath.
    viewer->show([weak, ref](web::CoreImageViewer::StartAction start) {
        if (auto article = weak.lock())
            article->enqueueContentScript("tarvel.setImageHidden(true, " + ref + ")", std::move(start));
    });
    auto panel = viewer->panel();
    if (!panel)
        return;
    panel->shouldCloseHandler = [weak, ref](web::CoreImageViewer::Panel& closing) {
        auto article = weak.lock();
        if (!article) {
            closing.dismissToRect(std::nullopt, nullptr);
            return;
        }
        std::weak_ptr<web::CoreImageViewer::Panel> weakPanel =
            std::static_pointer_cast<web::CoreImageViewer::Panel>(closing.shared_from_this());
        // Where the page shows the image now, which may not be where it was tapped.
        article->page()->evaluate("tarvel.rectForImage(" + ref + ");", kScriptWorld,
                                  [weak, weakPanel](Result<nlohmann::json> answer) {
                                      auto target = weakPanel.lock();
                                      if (!target)
                                          return;
                                      auto host = weak.lock();
                                      std::optional<ui::Rect> onPage;
                                      if (host && answer)
                                          onPage = host->imageRect(*answer);
                                      target->dismissToRect(onPage, host);
                                  });
    };
    panel->shouldRemoveHandler = [weak, ref](web::CoreImageViewer::Panel& arrived) {
        std::weak_ptr<web::CoreImageViewer::Panel> weakPanel =
            std::static_pointer_cast<web::CoreImageViewer::Panel>(arrived.shared_from_this());
        auto article = weak.lock();
        if (!article) {
            arrived.dismiss(true);
            return;
        }
        // The panel goes only once the page shows the image again beneath it.
        article->enqueueContentScript("tarvel.setImageHidden(false, " + ref + ")", [weakPanel] {
            if (auto target = weakPanel.lock())
                target->dismiss(true);
        });
    };
}

void ArticleViewer::smartMagnify(const ui::Event& event) {
    // The inverse of imageRect: the point of the page's viewport under the fingers.
    ui::Point point = wkWebView()->convertPointFromView(event.locationInWindow, nullptr);
    point.y -= scrollView()->adjustedContentInset().top;
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    page()->evaluate("tarvel.contextImageAt(" + scriptNumber(point.x) + "," + scriptNumber(point.y) + ")", kScriptWorld,
                     [](Result<nlohmann::json>) {});
}

} // namespace tarvel
