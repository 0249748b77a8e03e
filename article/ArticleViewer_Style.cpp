/*
 * Turns the face, the stored settings and the view's size into script that styles and measures the
 * article page. reloadStyle sends the full set of style variables, while layoutPage works out the
 * widths, refreshes the title height and has sendLayout pass on the lengths that changed since the
 * last send. Those last sent lengths are kept in members, so a page that has lost its properties
 * needs a forced layout. The view's own events lead here too: a new face reloads the style, a new
 * size redoes the layout, and hit tests tell the delegate when the pointer enters or leaves the
 * bar zones.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_PullView.h"
#include "article/ArticleViewer_TitleView.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreButton.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/readingaid/ReadingAidSettings.h"
#include "store/Settings.h"

namespace tarvel {

namespace {

bool boolSetting(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

std::int64_t integerSetting(Settings::Key key) {
    return platform::UserDefaults::standard()->integer(Settings::rawValue(key));
}

double articleFontSize() {
    return Settings::articleFontSize(corekit::fonts::preferredFont("title3")->pointSize());
}

// No stored width is kept apart from a stored 0, so the layout can tell that nothing was chosen.
std::optional<std::int64_t> maxWidthEms() {
    if (!Settings::hasValue(Settings::Key::articleMaxWidth))
        return std::nullopt;
    return integerSetting(Settings::Key::articleMaxWidth);
}

// The result is dropped, errors included: a script that fails in the page goes unnoticed here.
void evaluate(platform::WebPage& page, const std::string& script) {
    page.evaluate(script, ArticleViewerBase::kScriptWorld, [](Result<nlohmann::json>) {});
}

// The fraction is cut off, not rounded: 612.9 becomes 612px. The name goes into the script
// unescaped, so it has to be a plain literal without quotes.
std::string setProperty(const char* name, double pixels) {
    return std::string("document.documentElement.style.setProperty('") + name + "', '" +
           std::to_string(static_cast<std::int64_t>(pixels)) + "px');";
}

} // namespace

StyleVariables ArticleViewer::styleVariables() const {
    const auto viewerFace = face();
    ArticleStyleInputs in(viewerFace->background.color, viewerFace->content);
    in.fontStyle = Settings::fontStyle();
    in.titleAlignment = integerSetting(Settings::Key::articleTitleAlignment);
    in.titleUsesSystemFont = boolSetting(Settings::Key::articleTitleUsesSystemFont);
    in.usesAccentColor = boolSetting(Settings::Key::articleUsesColor);
    in.accent = corekit::CoreButton::accentColor();
    // The fallback name serves both the CSS family and the title's design check below.
    const auto family =
        platform::UserDefaults::standard()->string(Settings::rawValue(Settings::Key::articleFont)).value_or("Default");
    in.font = corekit::fonts::cssFontFamily(family);
    // Only a title in the article's own family needs its design. Of the system designs the standard and the
    // rounded are sans serif; an installed family answers from its own tables.
    if (!in.titleUsesSystemFont) {
        const auto resolved = corekit::fonts::resolvedFamily(family);
        // The order of the tests counts: isSansClassFamily is asked only about a family that is
        // none of the three system ones.
        in.fontIsSansClass = resolved == corekit::fonts::kSystemFamily ||
                             resolved == corekit::fonts::kSystemRoundedFamily ||
                             (resolved != corekit::fonts::kSystemSerifFamily && isSansClassFamily(resolved));
    }
    in.fontSize = articleFontSize();
    in.lineHeight = Settings::articleLineHeight();
    in.uiFontSize = corekit::fonts::preferredFont("title3")->pointSize();
    in.uiSmallFontSize = corekit::fonts::preferredFont("caption2")->pointSize();
    // Uses in.fontSize, which must be set by now. The view's width stands for both widths here,
    // while layoutPage may pass another one as the available width.
    const auto layout = ArticleLayout::compute(in.fontSize, maxWidthEms(), bounds().width(), bounds().width());
    in.maxContentWidth = layout.maxContentWidth;
    in.minContentPadding = layout.minContentPadding;
    in.readingAidOpacity = platform::ReadingAidSettings::shared().opacity();
    return articleStyleVariables(in);
}

void ArticleViewer::reloadStyle() {
    std::string script;
    script.reserve(4096);
    for (const auto& [name, value] : styleVariables()) {
        appendSetVarStatement(script, name, value);
        script += '\n';
    }
    // The class outlives a style reload in a loaded page, so turning the setting off has to remove
    // it explicitly.
    script += boolSetting(Settings::Key::articleIncreaseContrast)
                  ? "document.documentElement.classList.add('increase-contrast');\n"
                  : "document.documentElement.classList.remove('increase-contrast');\n";
    // Comes last in the script, so that the refresh runs with the new variables and contrast class
    // in place.
    script += "tarvel.forceRefresh()\ntarvel.didReloadStyle()";
    // Painted on the processor, WebKit lays each repainted area over the pixels it had: where the page paints
    // nothing (a dark face's page is transparent) the last article's text and a lighter face's background stayed.
    // The face's own colour under the page covers them and is what showed through.
    page()->setBackgroundColor(face()->background.color.withAlpha(1));
    // Sends the title height and any changed lengths ahead of the style script, whose last lines
    // refresh the page.
    layoutPage(true, 0, true, false);
    evaluate(*page(), script);
}

void ArticleViewer::layoutPage() {
    // Forced, because a freshly loaded page has none of the lengths sent before, even where the
    // values are the same.
    layoutPage(true, 0, true, true);
    // A new or reloaded page starts at the top; the web view follows the scroll view once.
    layoutWebView(false);
}

// The width argument counts only when useBounds is false; callers that pass true give 0.
void ArticleViewer::layoutPage(bool updateTitle, double width, bool useBounds, bool force) {
    const double available = useBounds ? bounds().width() : width;
    const auto layout = ArticleLayout::compute(articleFontSize(), maxWidthEms(), bounds().width(), available);
    m_width = {.content = layout.contentWidth, .page = available};
    if (updateTitle)
        updateTitleHeight(false);
    // m_width is up to date even before the page is ready; only the CSS lengths wait for that.
    if (isReady())
        sendLayout(layout, force);
}

void ArticleViewer::sendLayout(const ArticleLayout& layout, bool force) {
    std::string statements;
    // Sends a length only if it differs from the last one sent, or if forced. When the width stays
    // at 700 and the padding goes from 16 to 20, only the padding is written.
    const auto add = [&](double value, double& last, const char* name) {
        if (!force && value == last)
            return;
        last = value;
        statements += setProperty(name, value) + "\n";
    };
    add(layout.maxContentWidth, m_lastMaxContentWidth, "--def-max-content-width");
    add(layout.minContentPadding, m_lastMinContentPadding, "--def-min-content-padding");
    add(layout.maxOverflow, m_lastMaxOverflow, "--def-max-overflow");
    // All changed lengths travel in one render call, and with none changed no script runs.
    if (!statements.empty())
        evaluate(*page(), "render(function() { \n" + statements + "})");
}

// Measures the title block and adds two font sizes of space. A block 90 high with a font size of
// 18 gives 126; without a title but with a top padding of 20 it gives 56; a missing or empty block
// gives 0. When silent, only m_titleHeight changes, as for enterReader, which sends the height
// along with its content.
void ArticleViewer::updateTitleHeight(bool silently) {
    double height = 0;
    if (m_titleView) {
        // The layout has to come before the frame's height is read below, or the height would
        // belong to the old width.
        m_titleView->layout(frame().width());
        m_titleView->setState(TitleView::State::none);
        m_titleView->setNeedsDisplay();
        // A block with a date or source line but no title keeps only its top padding.
        if (!m_titleView->isEmpty())
            height =
                (title().empty() ? m_titleView->paddingTop() : m_titleView->frame().height()) + 2 * articleFontSize();
    }
    // The member keeps whole units, while the page is sent the height with its fraction.
    m_titleHeight = static_cast<int>(height);
    if (!silently)
        evaluate(*page(), "tarvel.setTitleHeight(" + corekit::shortestWithFraction(height) + ")");
}

void ArticleViewer::toggleReadingAid() {
    constexpr std::string_view key = "article.bionic-reader";
    auto defaults = platform::UserDefaults::standard();
    // The stored flag is the only state: its opposite is saved first, then sent to the page, then
    // announced to the delegate.
    const bool on = !defaults->boolValue(key);
    defaults->set(on, key);
    evaluate(*page(), std::string("tarvel.setBionic(") + (on ? "true" : "false") + ")");
    if (auto viewerDelegate = delegate())
        viewerDelegate->articleViewerDidToggleReadingAid(*this);
}

void ArticleViewer::faceDidChange() {
    ArticleViewerBase::faceDidChange();
    if (m_pull)
        m_pull->faceDidChange();
    // The indicator has its new colour by now, page or no page; the style waits until there is a
    // page ready to take it.
    if (isReady())
        reloadStyle();
}

void ArticleViewer::setFrame(ui::Rect newFrame) {
    // Compared before the base class takes the new frame, after which the two sizes would be
    // equal. A mere move needs no new layout.
    const bool resized = newFrame.size != frame().size;
    ArticleViewerBase::setFrame(newFrame);
    if (isReady() && resized)
        layoutPage(true, newFrame.width(), false, false);
}

// Uses hit tests to follow the pointer in and out of the strips along the top and bottom edges.
// The delegate hears only of changes, which m_lastHit remembers, and the result is the base
// class's own whenever there is a superview.
std::shared_ptr<ui::View> ArticleViewer::hitTest(ui::Point point) {
    const auto parent = superview();
    if (!parent)
        return nullptr;
    const ui::Point local = convertPointFromView(point, parent.get());
    // Only the height is tested, so a point above or below the view counts as in the bars as well.
    const bool inside = local.y <= kBarZone || local.y >= bounds().height() - kBarZone;
    if (inside && !m_lastHit) {
        wkWebView()->setHoverUrl(wkWebView()->hoverUrl(), true);
        if (auto viewerDelegate = delegate())
            viewerDelegate->articleViewerPointerEnteredBars(*this);
        m_lastHit = true;
    } else if (!inside && m_lastHit) {
        // The bubble comes back a frame later, once the pointer has settled on the page.
        std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
        // Held weakly, so a viewer released within that frame is not kept alive for the bubble.
        platform::MainQueue::asyncAfter(1.0 / 60, [weak] {
            if (auto viewer = weak.lock())
                viewer->wkWebView()->setHoverUrl(viewer->wkWebView()->hoverUrl(), false);
        });
        if (auto viewerDelegate = delegate())
            viewerDelegate->articleViewerPointerExitedBars(*this);
        m_lastHit = false;
    }
    return ArticleViewerBase::hitTest(point);
}

} // namespace tarvel
