#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreMultiButton.h"
#include "corekit/forms/FormView_ButtonCell.h"

namespace tarvel::forms {

// A row that is one multi-button (title, optional second line, checkbox or arrow): navigation rows and check-mark
// lists. After its handler ran it refreshes the form's submit button, as a value row does. Thread: main.
class FormView::MultiButtonCell : public FormView::Cell {
public:
    using Handler = std::function<void(MultiButtonCell&)>;

    MultiButtonCell(Size size, std::string key, const std::string& title, std::optional<std::string> text,
                    std::optional<double> fixedHeight, Handler handler);

    const std::shared_ptr<corekit::CoreMultiButton>& button() const { return m_button; }
    corekit::fonts::FontRef preferredTitleFont = corekit::fonts::buttonTitle();
    std::shared_ptr<ui::View> controlView() const override { return m_button; }
    double height(std::optional<double> width = std::nullopt) const override;
    bool takesEnabledState() const override { return true; }
    void setRowEnabled(bool enabled) override { m_button->setEnabled(enabled); }
    void refresh() override;
    void layoutContent() override;
    void faceDidChange() override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void finishInit() override;

private:
    std::shared_ptr<corekit::CoreMultiButton> m_button;
    std::optional<double> m_fixedHeight;
    Handler m_handler;
    RowHover m_hover;
};

} // namespace tarvel::forms
