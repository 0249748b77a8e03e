#include "corekit/forms/FormView_Cell.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/base/String.h"
#include "corekit/base/TextTransform.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"

namespace tarvel::forms {
namespace {

constexpr double kMinimumTextWidth = 100;

} // namespace

double FormView::Cell::standardHeight() {
    return std::max(std::round(3 * corekit::fonts::preferredFont("body")->pointSize()), 40.0);
}

double FormView::Cell::standardHeight(Size size) {
    return size == Size::small ? std::round(0.75 * standardHeight()) : standardHeight();
}

FormView::Cell::Cell(Size size, std::string key)
    : CoreKitView(ui::Rect(corekit::defaultViewFrame().minX(), corekit::defaultViewFrame().minY(),
                           corekit::defaultViewFrame().width(), standardHeight(size))),
      m_key(std::move(key)), m_size(size),
      m_backgroundView(corekit::CoreBackgroundView::create(ui::Rect(0, -10, frame().width(), frame().height() + 20))) {
    setAutoresizingMask(Autoresizing::widthSizable);
    m_backgroundView->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::heightSizable);
    layer()->setMasksToBounds(true);
}

void FormView::Cell::finishInit() {
    addSubview(m_backgroundView, Ordering::below, nullptr);
    const double measured = height();
    if (measured != frame().height())
        setFrameSize(ui::Size(frame().width(), measured));
}

void FormView::Cell::setImage(ui::ImageRef image) {
    m_image = std::move(image);
    if (!m_image) {
        setImageViewVisible(false);
        return;
    }
    if (m_imageSize.width == 0 && m_imageSize.height == 0) {
        m_imageSize = m_image->size();
        if (m_imageSize.width > 0)
            setImageViewVisible(true);
        refresh();
    }
    setImageViewVisible(true);
    m_imageView->setImage(m_image);
}

double FormView::Cell::defaultHeight() const {
    return standardHeight();
}

double FormView::Cell::height(std::optional<double> /*width*/) const {
    const double image = m_imageView ? m_imageSize.height : 0;
    const double base = m_size == Size::regular ? defaultHeight() : standardHeight(Size::small);
    return std::max(image, base);
}

void FormView::Cell::setImageViewVisible(bool visible) {
    if (visible && !m_imageView) {
        m_imageView = std::make_shared<ImageView>(ui::Rect(0, 0, m_imageSize.width, m_imageSize.height));
        addSubview(m_imageView);
    } else if (!visible && m_imageView) {
        m_imageView->removeFromSuperview();
        m_imageView = nullptr;
    }
}

void FormView::Cell::refresh() {
    setFrameSize(ui::Size(frame().width(), height()));
    layoutRow();
}

double FormView::Cell::contentInset() const {
    auto scrollView = corekit::enclosingView<corekit::tables::CoreScrollView>(*this);
    auto form = std::dynamic_pointer_cast<FormView>(scrollView);
    if (!form)
        return 0;
    return form->usesRoundedStyle() ? 10 : 20;
}

void FormView::Cell::layoutContent() {
    if (auto control = controlView()) {
        const double inset = contentInset();
        const ui::Rect b = bounds();
        control->setFrame(ui::Rect(b.minX() + inset, b.minY(), b.width() - 2 * inset, b.height()));
    }
}

void FormView::Cell::setBackground(const std::any& background) {
    m_backgroundView->setBackground(background);
}

void FormView::Cell::layout() {
    CoreKitView::layout();
    layoutRow();
}

FormView::TextCell::TextCell(Size size, std::string key, const std::string& text, corekit::TextAlignment alignment,
                             std::optional<double> fixedHeight, bool isHeader, bool multiLine,
                             corekit::fonts::FontRef font)
    : Cell(size, std::move(key)), m_labelView(std::make_shared<corekit::CoreLabel>(corekit::defaultViewFrame())),
      m_font(std::move(font)), m_fixedHeight(fixedHeight), m_multiLine(multiLine), m_isHeader(isHeader), m_text(text),
      m_alignment(alignment) {
}

void FormView::TextCell::finishInit() {
    Cell::finishInit();
    addSubview(m_labelView);
    m_labelView->setTextAlignment(m_alignment);
    m_labelView->setMultiLine(m_multiLine);
    m_labelView->setFont(chosenFont());
    if (m_multiLine) {
        m_labelView->setText(m_text);
        const double measured = m_fixedHeight.value_or(
            corekit::String::height(m_text, *m_labelView->font(), frame().width()) + textInset.top + textInset.bottom);
        setFrameSize(ui::Size(frame().width(), measured));
    } else {
        m_labelView->setText(m_isHeader ? corekit::transformed(m_text, corekit::TextTransform::uppercase) : m_text);
        if (m_fixedHeight)
            setFrameSize(ui::Size(frame().width(), *m_fixedHeight));
    }
    faceDidChange();
}

corekit::fonts::FontRef FormView::TextCell::chosenFont() const {
    if (m_font)
        return m_font;
    if (m_multiLine)
        return corekit::fonts::preferredFont("footnote");
    return m_isHeader ? corekit::fonts::caption1Medium() : corekit::fonts::bodyMedium();
}

double FormView::TextCell::height(std::optional<double> width) const {
    if (m_fixedHeight)
        return *m_fixedHeight;
    const auto& text = m_labelView->text();
    if (m_multiLine && m_labelView->font() && text && !text->empty()) {
        const double w = width.value_or(frame().width());
        const double textWidth = std::max(w - 2 * contentInset(), kMinimumTextWidth);
        return corekit::String::height(*text, *m_labelView->font(), textWidth) + textInset.top + textInset.bottom;
    }
    return Cell::height(width);
}

void FormView::TextCell::refresh() {
    m_labelView->setFont(chosenFont()); // a default font follows the text size
    setFrameSize(ui::Size(frame().width(), height()));
    layoutRow();
}

void FormView::TextCell::layoutContent() {
    Cell::layoutContent();
    ui::Rect label = m_labelView->frame();
    if (m_multiLine) {
        label.origin.y = bounds().minY() + textInset.top;
        label.size.height = bounds().height() - textInset.top - textInset.bottom;
    } else if (m_isHeader) {
        const double shift = std::floor(0.333 * label.height());
        label.origin.y += shift;
        label.size.height -= shift;
    }
    m_labelView->setFrame(label);
}

void FormView::TextCell::faceDidChange() {
    Cell::faceDidChange();
    const auto current = face(); // held: a face may be made for this call alone
    const auto& cell = current->cell;
    ui::Color colour = cell.title.normal;
    if (useTitleColor)
        colour = cell.title.normal;
    else if (useButtonColor)
        colour = cell.button.normal.normal;
    else if (m_isHeader || m_multiLine)
        colour = cell.text.normal;
    m_labelView->setTextColor(colour); // redraws only on a new colour
}

FormView::SpaceCell::SpaceCell(std::string key, std::optional<double> spaceHeight)
    : Cell(Size::regular, std::move(key)), m_spaceHeight(spaceHeight) {
}

double FormView::SpaceCell::height(std::optional<double> width) const {
    return m_spaceHeight ? *m_spaceHeight : Cell::height(width);
}

} // namespace tarvel::forms
