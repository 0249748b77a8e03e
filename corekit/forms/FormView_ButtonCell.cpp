#include "corekit/forms/FormView_ButtonCell.h"

#include <cmath>

#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "platform/ui/Image.h"

namespace tarvel::forms {
namespace {

constexpr double kTitleInset = 15;
constexpr unsigned kButtonCellNormal = 0;

} // namespace

void FormView::RowHover::updateTrackingAreas(ui::View& row, corekit::CoreButton& button) {
    if (button.backgroundColor(kButtonCellNormal)) {
        button.setBackgroundColor(std::nullopt,
                                  kButtonCellNormal); // a row moved under a still pointer loses its highlight
        button.setNeedsDisplay();
    }
    if (m_tracking)
        row.removeTrackingArea(m_tracking.get());
    m_tracking = std::make_shared<ui::TrackingArea>();
    m_tracking->rect = row.bounds();
    m_tracking->options = ui::TrackingArea::mouseEnteredAndExited | ui::TrackingArea::activeAlways;
    m_tracking->owner = row.weak_from_this();
    row.addTrackingArea(m_tracking);
}

void FormView::RowHover::mouseEntered(const ui::View& row, corekit::CoreButton& button) {
    if (!button.isEnabled())
        return;
    if (auto holder = dynamic_cast<const corekit::CoreKitView*>(&row))
        button.setBackgroundColor(holder->face()->form.cell.overlayHover, kButtonCellNormal);
    button.setNeedsDisplay();
}

void FormView::RowHover::mouseExited(corekit::CoreButton& button) {
    button.setBackgroundColor(std::nullopt, kButtonCellNormal);
    button.setNeedsDisplay();
}

void FormView::RowHover::applyFace(FormView::Cell& row, corekit::CoreButton& button) {
    const auto& face = row.face();
    row.setBackground(face->form.cell.background);
    const auto& colours = face->cell.button.normal;
    button.setTitleColor(colours.normal, kButtonCellNormal);
    button.setTitleColor(colours.highlighted, corekit::CoreControl::State::highlighted);
    button.setTitleColor(colours.disabled, corekit::CoreControl::State::disabled);
    button.setBackgroundColor(face->form.cell.overlayActive, corekit::CoreControl::State::highlighted);
}

const ui::Action FormView::ButtonCell::pressAction{"performAction:"};

FormView::ButtonCell::ButtonCell(Size size, std::string key, const std::string& title, ui::ImageRef image,
                                 std::optional<double> fixedHeight, Handler handler)
    : Cell(size, std::move(key)), m_button(corekit::CoreButton::create()), m_fixedHeight(fixedHeight),
      m_handler(std::move(handler)), m_initialImage(std::move(image)) {
    m_button->setTitleFont(corekit::fonts::buttonTitle());
    m_button->setTitleEdgeInsets(kTitleInset, kTitleInset);
    m_button->setTitle(title, kButtonCellNormal);
}

void FormView::ButtonCell::finishInit() {
    Cell::finishInit();
    m_button->setFrame(bounds());
    addSubview(m_button);
    m_button->addTarget(shared_from_this(), pressAction, corekit::CoreControl::Event::touchUpInside);
    if (m_initialImage) {
        setImage(m_initialImage);
        m_button->contentHorizontalAlignment = corekit::CoreControl::ContentHorizontalAlignment::left;
    }
    faceDidChange();
}

std::shared_ptr<ui::View> FormView::ButtonCell::controlView() const {
    return m_button;
}

double FormView::ButtonCell::height(std::optional<double> width) const {
    return m_fixedHeight ? *m_fixedHeight : Cell::height(width);
}

void FormView::ButtonCell::setRowEnabled(bool enabled) {
    m_button->setEnabled(enabled);
}

void FormView::ButtonCell::refresh() {
    m_button->setTitleFont(corekit::fonts::buttonTitle());
    setFrameSize(ui::Size(frame().width(), height()));
    layoutContent();
}

void FormView::ButtonCell::layoutContent() {
    const ui::Rect b = bounds();
    m_button->setFrame(b);
    if (const auto& view = imageView()) {
        const ui::Size size = imageSize();
        const ui::Rect square(b.width() - b.height(), b.minY(), b.height(), b.height());
        view->setFrame(ui::Rect(square.minX() + std::floor((square.width() - size.width) / 2),
                                square.minY() + std::floor((square.height() - size.height) / 2), size.width,
                                size.height));
    }
}

void FormView::ButtonCell::faceDidChange() {
    Cell::faceDidChange();
    RowHover::applyFace(*this, *m_button);
}

bool FormView::ButtonCell::performAction(ui::Action action, ui::Responder* sender) {
    if (action != pressAction)
        return Cell::performAction(action, sender);
    if (m_handler)
        m_handler(*this);
    return true;
}

void FormView::ButtonCell::updateTrackingAreas() {
    Cell::updateTrackingAreas();
    m_hover.updateTrackingAreas(*this, *m_button);
}

void FormView::ButtonCell::mouseEntered(const ui::Event& /*event*/) {
    RowHover::mouseEntered(*this, *m_button);
}

void FormView::ButtonCell::mouseExited(const ui::Event& /*event*/) {
    RowHover::mouseExited(*m_button);
}

} // namespace tarvel::forms
