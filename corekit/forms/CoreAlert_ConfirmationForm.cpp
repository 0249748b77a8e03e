#include "corekit/forms/CoreAlert_ConfirmationForm.h"

#include <cmath>
#include <utility>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/forms/FormView_ImageCell.h"
#include "corekit/windows/Presentation.h"

namespace tarvel::forms {

double CoreAlert::ConfirmationForm::halfSpacing(double bodyPointSize, double scale) {
    return std::round(bodyPointSize * 0.5 * scale) / scale; // std::round takes halves away from zero
}

// The callers' glyphs are drawn black; on a dark form that is no glyph at all, so there it takes the title's colour.
ui::ImageRef CoreAlert::ConfirmationForm::shownImage() const {
    const auto shown = face();
    if (!image || !shown || corekit::brightness(shown->background.color) >= 0.5)
        return image;
    const ui::Color ink = shown->cell.title.normal;
    const double scale = image->size().width > 0 ? image->pixelWidth() / image->size().width : 1;
    return corekit::makeImage(image->size(), scale, [&](ui::GraphicsContext& context) {
        corekit::drawTintedImage(context, *image, ui::Rect(ui::Point(), image->size()), ink);
    });
}

void CoreAlert::ConfirmationForm::viewDidLoad() {
    ActionFormViewController::viewDidLoad();
    const double body = corekit::fonts::preferredFont("body")->pointSize();
    auto form = formView();
    const double half = halfSpacing(body, form->screenScale());
    form->forceRoundedStyle = true;
    setHasNavigationBar(false);
    setHasToolbar(false);
    form->setScrollEnabled(false);
    // A screen reader speaks an alert as it appears, by its message, then what it goes on to say (its rows of text
    // are drawn, not published).
    view()->setAccessibilityRole(ui::AccessibilityRole::alert);
    view()->setAccessibilityName(message.value_or(info.value_or(ok)));
    if (message && info)
        view()->setAccessibilityDescription(*info);

    if (image) {
        addSpace("", 2 * body);
        auto row =
            FormView::Cell::make<FormView::ImageCell>(FormView::Cell::Size::regular, "image", image->size().height);
        row->setImageSize(image->size());
        row->setImage(shownImage());
        form->addCell(row);
        addSpace("", message || info ? body : 2 * body);
    }
    const auto textRow = [&](const char* key, const std::string& text, corekit::fonts::FontRef font) {
        auto row = FormView::Cell::make<FormView::TextCell>(FormView::Cell::Size::regular, key, text,
                                                            corekit::TextAlignment::center, std::nullopt, false, true,
                                                            std::move(font));
        row->textInset = {0, 0};
        return row;
    };
    if (message) {
        if (!image)
            addSpace("", body + half);
        auto title = textRow("title", *message, corekit::fonts::preferredFont("body", ui::FontWeight::semibold));
        title->useTitleColor = true;
        form->addCell(title);
        if (!info)
            addSpace("", body);
    }
    if (info) {
        if (!message)
            addSpace("", body + half);
        auto text = textRow("text", *info, corekit::fonts::preferredFont("body", ui::FontWeight::regular));
        text->useButtonColor = true;
        form->addCell(text);
        addSpace("", body);
    }

    std::weak_ptr<ConfirmationForm> weak = std::static_pointer_cast<ConfirmationForm>(shared_from_this());
    auto okRow = addButton("ok", ok, [weak](FormView::ButtonCell&) {
        if (auto self = weak.lock())
            self->finish(true);
    });
    sheetOkCell = okRow;
    okRow->button()->isDefaultButton = true;
    okRow->button()->isDestructive = true;
    okRow->button()->setNeedsDisplay();
    if (cancel) {
        addSpace("", half);
        auto cancelRow = addButton("cancel", *cancel, [weak](FormView::ButtonCell&) {
            if (auto self = weak.lock())
                self->finish(false);
        });
        sheetCancelCell = cancelRow;
        cancelRow->button()->isCancelButton = true;
    }
}

void CoreAlert::ConfirmationForm::finish(bool confirmed) {
    corekit::dismissFromPresenter(*this);          // its panel closes, else its presenter dismisses it
    auto answer = std::exchange(handler, nullptr); // a second press finds no handler
    if (answer)
        answer(confirmed);
}

void CoreAlert::CompactConfirmationForm::viewDidLoad() {
    CompactActionFormController::viewDidLoad();
    // The row shows its buttons alone: a screen reader hears the question it asks, and what it will do.
    view()->setAccessibilityRole(ui::AccessibilityRole::alert);
    view()->setAccessibilityName(message.value_or(info.value_or(ok)));
    if (message && info)
        view()->setAccessibilityDescription(*info);
}

} // namespace tarvel::forms
