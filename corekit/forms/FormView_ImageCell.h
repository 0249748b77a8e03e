#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corekit/forms/FormView_Cell.h"

namespace tarvel::forms {

// One picture centred on device pixels in a row of a fixed height.
class FormView::ImageCell : public FormView::Cell {
public:
    ImageCell(Size size, std::string key, double height);
    bool isGrouped() const override { return false; }
    double height(std::optional<double> /*width*/ = std::nullopt) const override { return m_height; }
    void layoutRow() override;

private:
    double m_height;
};

} // namespace tarvel::forms
