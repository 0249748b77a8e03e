#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreButton.h"
#include "corekit/forms/FormView_Cell.h"
#include "platform/ui/Responder.h"

namespace tarvel::forms {

// The hover scheme of the button rows: the face's hover overlay as the button's normal background while the
// pointer is over an enabled row, removed when it leaves or the row's tracking rectangle is made again.
class FormView::RowHover final {
public:
    void updateTrackingAreas(ui::View& row, corekit::CoreButton& button);
    static void mouseEntered(const ui::View& row, corekit::CoreButton& button);
    static void mouseExited(corekit::CoreButton& button);
    // The row colours of the face on the button: titles per state and the pressed background.
    static void applyFace(FormView::Cell& row, corekit::CoreButton& button);

private:
    std::shared_ptr<ui::TrackingArea> m_tracking;
};

// A row that is one push button over its whole width, its picture at the trailing end; the form's submit button is
// one of these. Thread: main.
class FormView::ButtonCell : public FormView::Cell {
public:
    using Handler = std::function<void(ButtonCell&)>;
    static const ui::Action pressAction; // "performAction:", the button's touch-up-inside

    ButtonCell(Size size, std::string key, const std::string& title, ui::ImageRef image,
               std::optional<double> fixedHeight, Handler handler);

    const std::shared_ptr<corekit::CoreButton>& button() const { return m_button; }
    std::shared_ptr<ui::View> controlView() const override;
    double height(std::optional<double> width = std::nullopt) const override;
    bool takesEnabledState() const override { return true; }
    void setRowEnabled(bool enabled) override;
    void refresh() override;
    void layoutContent() override;
    void faceDidChange() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void finishInit() override;

private:
    std::shared_ptr<corekit::CoreButton> m_button;
    std::optional<double> m_fixedHeight;
    Handler m_handler;
    ui::ImageRef m_initialImage;
    RowHover m_hover;
};

} // namespace tarvel::forms
