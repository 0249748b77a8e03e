#pragma once

#include <optional>

#include "corekit/tables/CoreTableViewCell.h"

namespace tarvel::accounts {

// A service's row in the list of account kinds: its image in a 44-point column, its title and link; a deprecated
// service dims its title and image. Thread: main.
class ServiceCell final : public corekit::tables::CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;

    bool showDeprecated = false;

    ui::Size imageSize() const override;
    ui::Color titleColor() const override;
    ui::Color imageColor() const override;
    void drawImage(const ui::Image& image, std::optional<ui::Color> backgroundColor, ui::Rect rect) override;
    void prepareRowForReuse() override;
};

} // namespace tarvel::accounts
