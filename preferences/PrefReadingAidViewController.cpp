/*
 * Shows a sample sentence as the reading aid renders it and lets sliders change the aid's shared
 * settings. A slider handler writes its setting and marks the preview stale; a block posted to the
 * main queue then asks the aid for markup and hands it to the preview view. That view splits the
 * markup into bold and plain runs and lays them out with Pango, once to measure the row's height
 * and again to draw. Measuring and drawing share one layout function and must use the same text
 * width, or the row's height would not fit the drawn lines.
 */
#include "preferences/PrefReadingAidViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <pango/pangocairo.h>

#include "appcore/DefaultBrowser.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/readingaid/ReadingAidSettings.h"
#include "platform/support/Handle.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using forms::FormValue;
using forms::FormView;
using Preview = PrefReadingAidViewController::PreviewCell::Preview;
using PangoLayoutRef = platform::Handle<PangoLayout, g_object_unref>;

constexpr double kPreviewInsetTop = 10;

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

// Folds ASCII letters only and leaves every other byte alone, so UTF-8 text passes through
// unchanged.
char lowered(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only the text is folded, so the prefix must be given in lower case. `at` must not exceed the
// text's size, since the unsigned subtraction would wrap round.
bool startsWithFolded(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowered(text[at + i]) != prefix[i])
            return false;
    return true;
}

std::size_t findFolded(std::string_view text, std::size_t from, std::string_view needle) {
    for (std::size_t at = from; at < text.size(); ++at)
        if (startsWithFolded(text, at, needle))
            return at;
    return std::string_view::npos;
}

corekit::fonts::FontRef regularFont() {
    return corekit::fonts::preferredFont("body");
}

// The body font's family in bold at the same size; the body font itself when the family has no bold to offer.
corekit::fonts::FontRef boldFont(const corekit::fonts::FontRef& regular) {
    // Without a family name there is nothing to look a bold face up by.
    if (regular->familyName().empty())
        return regular;
    auto bold = ui::Font::named(regular->familyName(), regular->pointSize(), ui::FontWeight::bold);
    return bold ? bold : regular;
}

// Maps 0 to 1 onto Pango's 16-bit channels, clamping first so the cast cannot overflow: 0.5 gives
// 32767.5, which rounds to 32768, and 1.2 gives 65535.
guint16 channel(double value) {
    return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// The runs laid out at the width (none: one line per hard break); the bold ones in the bold font and, when a colour
// is given, in that colour. The plain runs take the drawing's source colour.
PangoLayoutRef previewLayout(const std::vector<ReadingAidPreviewRun>& runs, std::optional<double> width,
                             const std::optional<ui::Color>& boldColor) {
    const auto regular = regularFont();
    const auto bold = boldFont(regular);
    std::string text;
    PangoAttrList* attributes = pango_attr_list_new();
    for (const auto& run : runs) {
        // Pango attribute ranges are byte offsets into the UTF-8 text, end excluded, so the
        // string's size before and after appending a run gives its range directly. After a bold
        // "Wi" and a plain "th ", a bold "Bi" covers 5 to 7.
        const auto start = static_cast<guint>(text.size());
        text += run.text;
        if (!run.bold || run.text.empty())
            continue;
        const auto end = static_cast<guint>(text.size());
        const auto insert = [&](PangoAttribute* attribute) {
            attribute->start_index = start;
            attribute->end_index = end;
            // The list takes ownership of the attribute, so nothing here frees it.
            pango_attr_list_insert(attributes, attribute);
        };
        insert(pango_attr_font_desc_new(bold->description()));
        if (boldColor) {
            const auto rgba = boldColor->rgba();
            insert(pango_attr_foreground_new(channel(rgba.red), channel(rgba.green), channel(rgba.blue)));
            // Pango takes an alpha of 0 to mean that none is set, which would draw a fully
            // transparent colour opaque; 1 is the lowest real value.
            insert(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(rgba.alpha))));
        }
    }
    PangoLayoutRef layout(pango_layout_new(ui::textMeasuringContext()));
    pango_layout_set_font_description(layout.get(), regular->description());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    pango_layout_set_attributes(layout.get(), attributes);
    // The layout holds its own reference to the list, so the one from pango_attr_list_new is given
    // up here.
    pango_attr_list_unref(attributes);
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    // Pango counts widths in units of 1/1024 point, so 360 becomes 368640. A missing, zero or
    // negative width leaves the layout unwrapped.
    if (width && *width > 0)
        pango_layout_set_width(layout.get(), static_cast<int>(*width * PANGO_SCALE));
    return layout;
}

} // namespace

// Walks the markup from one "<" to the next, adding the plain text before it and then the bold
// text of a tag pair. "<b>Wi</b>th <b>Bi</b>onic" gives "Wi" bold, "th " plain, "Bi" bold and
// "onic" plain.
std::vector<ReadingAidPreviewRun> readingAidPreviewRuns(std::string_view markup) {
    std::vector<ReadingAidPreviewRun> runs;
    const auto append = [&](std::string_view text, bool bold) {
        if (text.empty())
            return;
        // Neighbouring runs of the same kind are merged and empty ones dropped, so bold and plain
        // runs strictly alternate in the result.
        if (!runs.empty() && runs.back().bold == bold)
            runs.back().text += text;
        else
            runs.push_back({std::string(text), bold});
    };
    std::size_t at = 0;
    while (at < markup.size()) {
        const auto open = markup.find('<', at);
        if (open == std::string_view::npos) {
            append(markup.substr(at), false);
            break;
        }
        append(markup.substr(at, open - at), false);
        at = open;
        // "<b>" or "<b style=…>", never "<br>" or "<body>".
        const bool boldTag = startsWithFolded(markup, at, "<b") && at + 2 < markup.size() &&
                             (markup[at + 2] == '>' || markup[at + 2] == ' ');
        if (!boldTag) {
            // Consuming just the "<" moves the next search past it; the text that follows joins
            // the same plain run. "a<br>c" therefore comes out as one plain run, tag included.
            append(markup.substr(at, 1), false);
            ++at;
            continue;
        }
        const auto close = markup.find('>', at);
        if (close == std::string_view::npos)
            break; // a tag never closed: nothing after it is text
        at = close + 1;
        const auto end = findFolded(markup, at, "</b>");
        // Everything up to the next "</b>" is taken as it stands, so tags are not parsed inside
        // bold text: "<b>a<i>c</b>" gives the bold run "a<i>c".
        append(markup.substr(at, (end == std::string_view::npos ? markup.size() : end) - at), true);
        // The 4 is the length of "</b>".
        at = end == std::string_view::npos ? markup.size() : end + 4;
    }
    return runs;
}

PrefReadingAidViewController::PrefReadingAidViewController()
    : PrefPaneViewController("bionicreading", platform::localizable("Bionic Reading")) {
}

std::vector<std::string> PrefReadingAidViewController::navigationBarItemIdentifiers() const {
    auto identifiers = PrefPaneViewController::navigationBarItemIdentifiers();
    // Only the leading placeholder of a first page is replaced; a real back item stays. Until the
    // form view is loaded and in a window the overlay cannot be recognised, and the base class's
    // list is returned.
    if (!identifiers.empty() && identifiers.front() == "dummy.navback") {
        const auto view = loadedFormView();
        const auto window = view ? view->window() : nullptr;
        if (std::dynamic_pointer_cast<corekit::CoreWindow::Overlay>(window))
            identifiers.front() = "close.*";
    }
    return identifiers;
}

void PrefReadingAidViewController::addRows() {
    auto& settings = platform::ReadingAidSettings::shared();
    // The rows are held by the pane's own form, so their handlers take the pane weakly; a strong
    // pointer would make a cycle.
    std::weak_ptr<PrefReadingAidViewController> weak =
        std::static_pointer_cast<PrefReadingAidViewController>(shared_from_this());

    addHeader("info-header", tr("About"));
    auto info = FormView::Cell::make<FormView::MultiButtonCell>(
        FormView::Cell::Size::regular, "info-button", tr("What is Bionic Reading?"), std::string(kInfoDomain),
        std::nullopt, [](FormView::MultiButtonCell&) { app::openInDefaultBrowser(kInfoAddress, false); });
    info->button()->decoration = corekit::CoreMultiButton::Decoration::arrow;
    info->button()->setNeedsDisplay();
    formView()->addCell(info);

    addHeader("preview-header", tr("Preview and Configuration"));
    m_previewCell = FormView::Cell::make<PreviewCell>("preview");
    formView()->addCell(m_previewCell);

    using Setter = void (platform::ReadingAidSettings::*)(int);
    const auto addAidSlider = [&](std::string key, std::string_view title, int from, int to, int current,
                                  Setter setter) {
        // The slider works with positions, not settings: values and labels are parallel lists, and
        // position 0 is `from`. For the opacity row, position 5 stands for 85.
        std::vector<FormValue> values;
        std::vector<std::string> labels;
        for (int value = from; value <= to; ++value) {
            values.emplace_back(std::int64_t{value});
            labels.push_back(std::to_string(value));
        }
        auto slider = addSlider(std::move(key), tr(title), std::move(values), std::move(labels),
                                FormValue(std::int64_t{current}), [weak, setter](FormView::SliderCell& cell) {
                                    // A knob between two stops takes the lower one: 2.7 becomes
                                    // index 2, which is 3 on the fixation row. Negative positions
                                    // become 0, and the bounds test below ignores an index past
                                    // the last value.
                                    const auto index = static_cast<std::size_t>(
                                        std::max(0.0, std::trunc(cell.slider()->doubleValue())));
                                    if (index < cell.values().size())
                                        if (const auto* value = std::get_if<std::int64_t>(&cell.values()[index]))
                                            (platform::ReadingAidSettings::shared().*setter)(static_cast<int>(*value));
                                    if (auto self = weak.lock())
                                        self->schedulePreviewUpdate();
                                });
        slider->slider()->isContinuous = true; // the preview follows a drag
    };
    addAidSlider("fixation", platform::localizable("Fixation"), 1, 5, settings.fixation(),
                 &platform::ReadingAidSettings::setFixation);
    addAidSlider("saccade", platform::localizable("Saccade"), 1, 5, settings.saccade(),
                 &platform::ReadingAidSettings::setSaccade);
    addAidSlider("opacity", platform::localizable("Opacity"), 80, 100, settings.opacity(),
                 &platform::ReadingAidSettings::setOpacity);

    addHeader("enabled-header", tr("Bionic Reading button"));
    const auto key = Settings::Key::readingAidToolbar;
    // A setting that was never stored counts as on.
    addToggle("enabled", tr("Show in toolbar"),
              Settings::hasValue(key) ? platform::UserDefaults::standard()->boolValue(Settings::rawValue(key)) : true,
              [key](FormView::ToggleCell& cell) {
                  // The value is stored before the change is announced, so whoever reacts to the
                  // notice reads the new one.
                  platform::UserDefaults::standard()->set(cell.toggle()->isOn(), Settings::rawValue(key));
                  Settings::postDidChange(key);
              });
    // Replaces the plain sample sentence with the first rendering, once the rows are in place.
    schedulePreviewUpdate();
}

// Every call posts a block, but they share one flag: three slider changes before the queue runs
// post three blocks, of which the first renders and the other two return at once. The weak pointer
// lets a block outlive the pane.
void PrefReadingAidViewController::schedulePreviewUpdate() {
    m_previewNeedsUpdate = true;
    std::weak_ptr<PrefReadingAidViewController> weak =
        std::static_pointer_cast<PrefReadingAidViewController>(shared_from_this());
    platform::MainQueue::async([weak] {
        if (auto self = weak.lock())
            self->updatePreviewIfNeeded();
    });
}

void PrefReadingAidViewController::updatePreviewIfNeeded() {
    if (!m_previewNeedsUpdate)
        return;
    // Cleared before the work, so a request made while the text is being set marks the preview
    // stale again instead of being lost.
    m_previewNeedsUpdate = false;
    // No options of its own: the aid's shared settings, just written by the sliders, apply.
    auto markup = platform::readingAidHTML(platform::localizedString(kSampleSentence),
                                           platform::ReadingAidSettings::shared().options());
    if (m_previewCell)
        m_previewCell->preview()->setText(std::move(markup));
}

// Renders at once rather than through the queue, so the text is already current when the column is
// pinned. Blocks still waiting then find the flag cleared.
void PrefReadingAidViewController::columnWillPin() {
    m_previewNeedsUpdate = true;
    updatePreviewIfNeeded();
}

PrefReadingAidViewController::PreviewCell::PreviewCell(std::string key)
    : Cell(Size::regular, std::move(key)), m_preview(std::make_shared<Preview>()) {
}

// Attaches the preview and gives it its first background and frame through the same two methods
// that serve later changes.
void PrefReadingAidViewController::PreviewCell::finishInit() {
    Cell::finishInit();
    m_preview->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
    addSubview(m_preview);
    faceDidChange();
    layoutRow();
}

// The row is the wrapped text plus 10 points above and below. A 400-point row wraps its text at
// 360; a text height of 51.3 is rounded up to 52, making the row 72 high. Without a width the
// current frame's is used.
double PrefReadingAidViewController::PreviewCell::height(std::optional<double> width) const {
    const double w = width.value_or(frame().width());
    return std::ceil(m_preview->textHeight(w - 2 * Preview::kHorizontalInset)) + 2 * kPreviewInsetTop;
}

// The height must be set before layoutRow, which derives the preview's frame from the row's
// bounds.
void PrefReadingAidViewController::PreviewCell::refresh() {
    setFrameSize(ui::Size(frame().width(), height()));
    layoutRow();
    m_preview->setNeedsDisplay();
}

void PrefReadingAidViewController::PreviewCell::layoutRow() {
    layoutContent();
    const ui::Rect b = bounds();
    // The preview spans the row's full width and insets its text itself. The max keeps its height
    // from going negative while the row is less than 20 points high.
    m_preview->setFrame(
        ui::Rect(b.minX(), b.minY() + kPreviewInsetTop, b.width(), std::max(0.0, b.height() - 2 * kPreviewInsetTop)));
}

void PrefReadingAidViewController::PreviewCell::faceDidChange() {
    Cell::faceDidChange();
    setBackground(face()->form.cell.background);
    setNeedsDisplay();
}

Preview::Preview() : CoreKitView(corekit::defaultViewFrame()) {
    layer()->setNeedsDisplayOnBoundsChange(true);
    layer()->setContentsGravity(ui::ContentsGravity::resize);
}

void Preview::setText(std::string text) {
    m_text = std::move(text);
    ++m_renderCount;
    textDidChange();
}

void Preview::textDidChange() {
    // A preview that is not inside a form skips the measuring and is only redrawn.
    if (auto form =
            std::dynamic_pointer_cast<FormView>(corekit::enclosingView<corekit::tables::CoreScrollView>(*this))) {
        // Each row first takes its new height; only then can the form place the rows below one
        // another.
        for (const auto& cell : form->cells())
            cell->refresh();
        form->layoutCells();
    }
    setNeedsDisplay();
}

// Runs the same layout as draw, so the line breaks agree. No colour is passed because it does not
// affect the extents.
double Preview::textHeight(double width) const {
    const auto layout = previewLayout(readingAidPreviewRuns(m_text), width, std::nullopt);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<double>(logical.height) / PANGO_SCALE;
}

void Preview::draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) {
    const ui::Color title = face()->cell.title.normal;
    const double opacity = platform::ReadingAidSettings::shared().opacity();
    // The opacity is a percentage applied on top of the title colour's own alpha: 80 on an alpha
    // of 0.9 gives 0.72.
    const ui::Color bold = title.withAlpha(title.alpha() * opacity / 100);
    const ui::Rect b = bounds();
    const double width = b.width() - 2 * kHorizontalInset;
    // previewLayout treats such a width as no limit and would produce a single unwrapped line, so
    // nothing is drawn instead.
    if (width <= 0)
        return;
    const auto layout = previewLayout(readingAidPreviewRuns(m_text), width, bold);
    cairo_t* cairo = context.cairo();
    cairo_save(cairo);
    // The source colour paints the plain runs, while the bold runs carry their own in the layout's
    // attributes. Save and restore keep this colour from leaking into later drawing.
    context.setSourceColor(title);
    cairo_move_to(cairo, b.minX() + kHorizontalInset, b.minY());
    pango_cairo_show_layout(cairo, layout.get());
    cairo_restore(cairo);
}

} // namespace tarvel::prefs
