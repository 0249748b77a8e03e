#pragma once

#include <memory>
#include <string>

#include "corekit/navigation/CoreSizeableViewController.h"

namespace tarvel::app {

// Stands in for a column whose id has no maker in the column factory: the column's face with its id written near the
// top, at the width the real column starts with (the article and the browser take the room left). The separator drag
// writes its width like any column's. Thread: main.
class PlaceholderColumn final : public corekit::nav::CoreSizeableViewController {
public:
    static std::shared_ptr<PlaceholderColumn> create(std::string id);
    explicit PlaceholderColumn(std::string id);

    std::string id() const override { return m_id; }
    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return m_minWidth; }
    double maxWidth() const override { return m_maxWidth; }

    void viewDidLoad() override;
    void faceDidChange() override;

private:
    std::string m_id;
    double m_width;
    double m_minWidth;
    double m_maxWidth;
};

} // namespace tarvel::app
