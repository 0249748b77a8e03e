#include "app/PlaceholderColumn.h"

#include "corekit/base/CoreLabel.h"
#include "corekit/base/Fonts.h"
#include "platform/ui/View.h"

namespace tarvel::app {
namespace {

struct Widths {
    double width, minWidth, maxWidth;
};

// What the real columns start with, so that the layout classes split the window as they will.
Widths widthsFor(const std::string& id) {
    constexpr double flexible = corekit::nav::CoreSizeableViewController::kFlexibleWidth;
    if (id == "users")
        return {200, 160, 320};
    if (id == "streams" || id == "folder")
        return {240, 180, 400};
    if (id == "items")
        return {340, 260, 600};
    return {flexible, 320, flexible};
}

constexpr double kLabelTop = 70; // below the navigation bar

} // namespace

std::shared_ptr<PlaceholderColumn> PlaceholderColumn::create(std::string id) {
    return std::make_shared<PlaceholderColumn>(std::move(id));
}

PlaceholderColumn::PlaceholderColumn(std::string id) : m_id(std::move(id)) {
    const auto widths = widthsFor(m_id);
    m_width = widths.width;
    m_minWidth = widths.minWidth;
    m_maxWidth = widths.maxWidth;
}

void PlaceholderColumn::viewDidLoad() {
    CoreSizeableViewController::viewDidLoad();
    const auto& root = view();
    auto label = corekit::CoreLabel::create(ui::Rect(0, kLabelTop, root->bounds().width(), 24));
    label->setAutoresizingMask(ui::View::Autoresizing::widthSizable);
    label->setTextAlignment(corekit::TextAlignment::center);
    label->setFont(corekit::fonts::preferredFont("headline"));
    label->setText(m_id);
    root->addSubview(label);
    faceDidChange();
}

void PlaceholderColumn::faceDidChange() {
    CoreSizeableViewController::faceDidChange();
    if (!isViewLoaded())
        return;
    const auto current = face();
    for (const auto& subview : view()->subviews())
        if (auto label = std::dynamic_pointer_cast<corekit::CoreLabel>(subview); label && current)
            label->setTextColor(current->title);
}

} // namespace tarvel::app
