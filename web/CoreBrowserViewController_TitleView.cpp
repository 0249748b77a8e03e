/*
 * Keeps two centred labels stacked in the browser's bar and lets the address take the title's
 * place while there is no title. setPage stores the shortened texts and has layoutLabels place
 * them; a new frame runs the same layout again, while a new face changes the colours alone.
 * Whether the address label has a text decides the layout, since without one its line has no
 * height.
 */
#include "web/CoreBrowserViewController_TitleView.h"

#include <cmath>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageDrawing.h"
#include "web/PageText.h"

namespace tarvel::web {

std::shared_ptr<CoreBrowserViewController::TitleView> CoreBrowserViewController::TitleView::create() {
    auto view = std::make_shared<TitleView>();
    view->addSubview(view->m_title); // a view joins its superview once shared
    view->addSubview(view->m_address);
    view->layoutLabels();
    view->faceDidChange();
    return view;
}

CoreBrowserViewController::TitleView::TitleView()
    : corekit::CoreKitView(corekit::defaultViewFrame()), m_title(corekit::CoreLabel::Unhittable::create()),
      m_address(corekit::CoreLabel::Unhittable::create()) {
    m_title->setFont(corekit::fonts::systemFont(13, ui::FontWeight::semibold, false));
    m_address->setFont(corekit::fonts::caption1Regular());
    for (const auto& label : {m_title, m_address})
        label->setTextAlignment(corekit::TextAlignment::center);
    m_address->setTruncation(corekit::String::Truncation::middle);
}

void CoreBrowserViewController::TitleView::setPage(const std::string& title, const std::string& address) {
    // Both texts come from the page: no control characters, and a length of the bar's.
    const std::string shownTitle = pageText(title), shownAddress = pageText(address);
    if (shownTitle.empty()) {
        // Null rather than an empty string clears a label: layoutLabels tests for null to leave
        // out the address line.
        m_title->setText(shownAddress.empty() ? std::nullopt : std::optional(shownAddress));
        m_address->setText(std::nullopt);
    } else {
        m_title->setText(shownTitle);
        m_address->setText(shownAddress.empty() ? std::nullopt : std::optional(shownAddress));
    }
    layoutLabels();
}

void CoreBrowserViewController::TitleView::setFrame(ui::Rect frame) {
    // The base call comes first, as layoutLabels reads the new bounds.
    corekit::CoreKitView::setFrame(frame);
    layoutLabels();
}

void CoreBrowserViewController::TitleView::faceDidChange() {
    corekit::CoreKitView::faceDidChange();
    // Without a face the labels keep the colours they have.
    const auto current = face();
    if (!current)
        return;
    m_title->setTextColor(current->navigationBar.title);
    m_address->setTextColor(current->text);
}

// Both lines together centred in the bar; the title alone on the middle line.
void CoreBrowserViewController::TitleView::layoutLabels() {
    const ui::Rect b = bounds();
    const double titleLine = std::ceil(m_title->effectiveFont()->lineHeight());
    const double addressLine = m_address->text() ? std::ceil(m_address->effectiveFont()->lineHeight()) : 0;
    // In a bar 40 high with lines of 16 and 13, top is floor(11 / 2) = 5 and the address starts at
    // 21; without an address the title starts at 12.
    const double top = std::floor((b.height() - titleLine - addressLine) / 2);
    m_title->setFrame(ui::Rect(0, top, b.width(), titleLine));
    m_address->setFrame(ui::Rect(0, top + titleLine, b.width(), addressLine));
}

} // namespace tarvel::web
